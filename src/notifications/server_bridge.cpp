/*
 * Puts the permission, send and click operations of Bridge on a NotificationServer, with the
 * server's reply turned into a status or an error code. setup comes first: it stores the
 * application and the click key that later calls read under m_app_mutex, then registers the click
 * handler. permission and send build a job that on_ui posts to the application, and the answer
 * returns through done. Until setup has stored the application, on_ui drops the job and done is
 * not called.
 */
#include "src/notifications/server_bridge.h"

#include <atomic>
#include <mutex>

#include "src/notifications/activate.h"
#include "src/notifications/click_seal.h"

namespace kestrune::notifications {

namespace {

using shellkit::NotificationFailure;
using namespace std::chrono_literals;

constexpr auto answer_limit = 10s;

class ServerBridge final : public Bridge, public std::enable_shared_from_this<ServerBridge> {
 public:
  explicit ServerBridge(std::shared_ptr<shellkit::NotificationServer> server) : m_server(std::move(server)) {}

  shellkit::Status setup(const shellkit::AppHandle& app) override {
    // exchange returns the old value, so of two calls, even at the same moment, only one reads
    // false and goes on.
    if (m_set_up.exchange(true)) {
      return std::unexpected("notification_setup");
    }
    {
      std::lock_guard lock(m_app_mutex);
      m_app = app;
      m_click_key = click_key(app->config_dir());
    }
    // The handler keeps a weak pointer, so a registered listener does not keep the application
    // alive. An identifier that does not read back as a destination is ignored.
    std::weak_ptr<shellkit::App> weak = app;
    m_server->on_click([weak](const std::string& identifier, std::optional<std::string> token) {
      const auto alive = weak.lock();
      const auto destination = read_destination_text(identifier);
      if (alive && destination) {
        activate(alive, *destination, token);
      }
    });
    return {};
  }

  void permission(bool, PermissionDone done) override {
    // The job holds the server itself rather than this bridge, so it can still run after the
    // bridge is gone.
    on_ui([server = m_server, done = std::move(done)] {
      server->probe(answer_limit, [done](shellkit::NotificationResult answer) {
        if (answer) {
          return done("granted");
        }
        switch (answer.error()) {
          case NotificationFailure::absent: return done("unavailable");
          case NotificationFailure::timed_out: return done(std::unexpected("notification_permission_timeout"));
          // A refusal leaves the switch for the general error below it.
          case NotificationFailure::refused: break;
        }
        done(std::unexpected("notification_permission"));
      });
    });
  }

  void send(const Notification& notification, SendDone done) override {
    shellkit::DesktopNotification shown{shellkit::NotificationKind::message,
                                        notification.title,
                                        notification.body,
                                        write_destination(notification.destination),
                                        {}};
    {
      // Without a key no click through the application action is taken:
      // the target is left unsealed.
      std::lock_guard lock(m_app_mutex);
      // The key is written by setup and read here, possibly on different threads, hence the lock.
      // Sealing happens before the post, so the job touches no member of the bridge.
      if (m_click_key) {
        shown.action_target = seal_click_target(*m_click_key, shown.identifier);
      }
    }
    on_ui([server = m_server, shown = std::move(shown), done = std::move(done)] {
      server->show(shown, answer_limit, [done](shellkit::NotificationResult answer) {
        if (answer) {
          return done({});
        }
        done(std::unexpected(answer.error() == NotificationFailure::timed_out ? "notification_delivery_timeout"
                                                                              : "notification_delivery"));
      });
    });
  }

 private:
  // Runs job on the UI thread; a job the application can no longer run is
  // dropped, which answers its page as a failed task.
  void on_ui(std::function<void()> job) {
    std::shared_ptr<shellkit::App> app;
    {
      std::lock_guard lock(m_app_mutex);
      // The pointer is copied out so that post runs with the mutex released.
      app = m_app.lock();
    }
    if (app) {
      app->post([job = std::move(job)] {
        try {
          job();
        } catch (...) {
          // A continuation that failed has been dropped, which answers its page.
        }
      });
    }
  }

  std::shared_ptr<shellkit::NotificationServer> m_server;
  std::atomic<bool> m_set_up{false};
  std::mutex m_app_mutex;
  std::weak_ptr<shellkit::App> m_app;   // under m_app_mutex
  std::optional<ClickKey> m_click_key;  // under m_app_mutex: seals the action targets
};

}  // namespace

std::shared_ptr<Bridge> server_bridge(std::shared_ptr<shellkit::NotificationServer> server) {
  // A null server gets the no_server bridge instead, so the methods of ServerBridge use m_server
  // without a null check.
  if (!server) {
    return no_server();
  }
  return std::make_shared<ServerBridge>(std::move(server));
}

}  // namespace kestrune::notifications
