#pragma once
// The framework's notification service. Registered for pages of other
// applications built on the framework; this shell talks to the desktop's
// notification server through its own notification module instead.

#include "shellkit/app/app.h"

namespace shellkit::services {

class Notification final : public Service {
 public:
  std::string_view name() const override { return "notification"; }
};

}  // namespace shellkit::services
