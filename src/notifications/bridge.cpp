/*
 * Supplies a bridge that answers at once without any notification server, and passes the start-up
 * step on to the bridge held in the application's state.
 */
#include "src/notifications/bridge.h"

#include <atomic>

#include "src/notifications/state.h"

namespace kestrune::notifications {

namespace {

class NoServer final : public Bridge {
 public:
  shellkit::Status setup(const shellkit::AppHandle&) override {
    // The exchange sets the flag and reads its old value in one step, so just one of two racing
    // calls succeeds.
    if (m_set_up.exchange(true)) {
      return std::unexpected("notification_setup");
    }
    return {};
  }
  // done runs on the caller's thread, before the method returns.
  void permission(bool, PermissionDone done) override { done("unavailable"); }
  void send(const Notification&, SendDone done) override { done(std::unexpected("notification_delivery")); }

 private:
  std::atomic<bool> m_set_up{false};
};

}  // namespace

std::shared_ptr<Bridge> no_server() { return std::make_shared<NoServer>(); }

shellkit::Status setup(const shellkit::AppHandle& app) {
  const auto state = app->state<NotificationState>();
  if (!state) {
    return std::unexpected("notification_setup");
  }
  return state->bridge().setup(app);
}

}  // namespace kestrune::notifications
