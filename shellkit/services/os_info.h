#pragma once
// OS information: pages may read the platform name.

#include "shellkit/app/app.h"

namespace shellkit::services {

class OsInfo final : public Service {
 public:
  std::string_view name() const override { return "os"; }
  bool serve(const AppHandle& app, const Invocation& call) override;
};

}  // namespace shellkit::services
