#pragma once
// OS information: pages may read the platform name.

#include "shellkit/app/app.h"

namespace shellkit::services {

class OsInfo final : public Service {
 public:
  std::string_view name() const override { return "os"; }
  // The service's page-callable operations.
  static std::span<const Operation> table();
  std::span<const Operation> operations() const override { return table(); }
};

}  // namespace shellkit::services
