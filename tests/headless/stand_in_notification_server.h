#pragma once
// The desktop's notification server as headless tests need it: a bridge
// whose permission, answers and answer delays (in the application's virtual
// time) the test sets, which records what was sent, and on which the test
// clicks as the user would.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/notifications/activate.h"
#include "src/notifications/bridge.h"

namespace kestrune::testing {

class StandInNotificationServer final : public notifications::Bridge {
 public:
  struct Settings {
    notifications::PermissionAnswer permission = "granted";
    std::chrono::milliseconds permission_delay{0};
    notifications::SendAnswer send = {};
    std::chrono::milliseconds send_delay{0};
    // The bridge lets go of the callback uncalled (as one shutting down mid-call does).
    bool drop_permission = false;
    bool drop_send = false;
  };

  shellkit::Status setup(const shellkit::AppHandle& app) override {
    std::lock_guard lock(m_mutex);
    if (m_app_set) {
      return std::unexpected("notification_setup");
    }
    m_app_set = true;
    m_app = app;
    return {};
  }

  void permission(bool request, notifications::PermissionDone done) override {
    std::lock_guard lock(m_mutex);
    m_permission_requests.push_back(request);
    if (m_settings.drop_permission) {
      return;
    }
    answer(m_settings.permission_delay, [done, answer = m_settings.permission] { done(answer); });
  }

  void send(const notifications::Notification& notification, notifications::SendDone done) override {
    std::lock_guard lock(m_mutex);
    m_sent.push_back(notification);
    if (m_settings.drop_send) {
      return;
    }
    answer(m_settings.send_delay, [done, answer = m_settings.send] { done(answer); });
  }

  // The user acts on a notification whose identifier is this text: `default`
  // is a click on it, any other action changes nothing.
  void click(const std::string& identifier, const std::string& action = "default",
             std::optional<std::string> token = std::nullopt) {
    std::shared_ptr<shellkit::App> app;
    {
      std::lock_guard lock(m_mutex);
      app = m_app.lock();
    }
    const auto destination = notifications::read_destination_text(identifier);
    if (app && destination && action == "default") {
      notifications::activate(app, *destination, std::move(token));
    }
  }

  Settings settings() {
    std::lock_guard lock(m_mutex);
    return m_settings;
  }
  void set(Settings settings) {
    std::lock_guard lock(m_mutex);
    m_settings = std::move(settings);
  }
  std::vector<notifications::Notification> sent() {
    std::lock_guard lock(m_mutex);
    return m_sent;
  }
  std::vector<bool> permission_requests() {
    std::lock_guard lock(m_mutex);
    return m_permission_requests;
  }

 private:
  // Lock held. The answer arrives on the UI thread after the delay.
  void answer(std::chrono::milliseconds delay, std::function<void()> job) {
    const auto app = m_app.lock();
    if (!app) {
      return;  // dropping the callback: the caller's task fails
    }
    if (delay.count() == 0) {
      app->post(std::move(job));
    } else {
      app->post_after(delay, std::move(job));
    }
  }

  std::mutex m_mutex;
  bool m_app_set = false;
  std::weak_ptr<shellkit::App> m_app;
  Settings m_settings;
  std::vector<notifications::Notification> m_sent;
  std::vector<bool> m_permission_requests;
};

}  // namespace kestrune::testing
