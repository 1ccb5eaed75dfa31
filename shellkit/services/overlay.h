#pragma once
// Title-bar overlay. On this platform windows keep ordinary decorations, so
// the button inset and the snap overlay have nothing to do.

#include "shellkit/app/app.h"

namespace shellkit::services {

class Overlay final : public Service {
 public:
  std::string_view name() const override { return "overlay"; }
  Status set_button_inset(const Window& window, double x, double y);
  // The service's page-callable operations.
  static std::span<const Operation> table();
  std::span<const Operation> operations() const override { return table(); }
};

}  // namespace shellkit::services
