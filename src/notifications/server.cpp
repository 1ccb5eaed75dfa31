#include "src/notifications/server.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "src/notifications/activate.h"
#include "src/notifications/click_seal.h"
#include "src/notifications/state.h"

namespace kestrune::notifications {

namespace {

using shellkit::NotificationFailure;
using namespace std::chrono_literals;

constexpr auto answer_limit = 10s;

// Runs job with the server on the UI thread; a job the application can no
// longer run is dropped, which answers its page as a failed task.
// The backend is asked for its server there too (it connects at first use).
void with_server(shellkit::App& app, std::function<void(shellkit::App&, shellkit::NotificationServer*)> job) {
  app.post([weak = app.weak_from_this(), job = std::move(job)] {
    const auto alive = weak.lock();
    if (!alive) {
      return;
    }
    try {
      job(*alive, alive->notification_server().get());
    } catch (...) {
      // A continuation that failed has been dropped, which answers its page.
    }
  });
}

}  // namespace

shellkit::Status setup(const shellkit::AppHandle& app) {
  const auto state = app->state<NotificationState>();
  if (!state || !state->mark_set_up()) {
    return std::unexpected("notification_setup");
  }
  const auto server = app->notification_server();
  if (!server) {
    return {};
  }
  std::weak_ptr<shellkit::App> weak = app;
  server->on_click([weak](const std::string& identifier, std::optional<std::string> token) {
    const auto alive = weak.lock();
    const auto destination = read_destination_text(identifier);
    if (alive && destination) {
      activate(alive, *destination, std::move(token));
    }
  });
  return {};
}

void permission(shellkit::App& app, bool request, PermissionDone done) {
  with_server(app, [request, done = std::move(done)](shellkit::App&, shellkit::NotificationServer* server) {
    if (!server) {
      return done("unavailable");
    }
    auto answered = [done](shellkit::NotificationResult answer) {
      if (answer) {
        return done("granted");
      }
      switch (answer.error()) {
        case NotificationFailure::absent: return done("unavailable");
        case NotificationFailure::denied: return done("denied");
        case NotificationFailure::timed_out: return done(std::unexpected("notification_permission_timeout"));
        case NotificationFailure::refused: break;
      }
      done(std::unexpected("notification_permission"));
    };
    if (request) {
      server->ask(answer_limit, std::move(answered));
    } else {
      server->probe(answer_limit, std::move(answered));
    }
  });
}

void send(shellkit::App& app, const Notification& notification, SendDone done) {
  shellkit::DesktopNotification shown;
  shown.kind = shellkit::NotificationKind::message;
  shown.title = notification.title;
  shown.body = notification.body;
  shown.identifier = write_destination(notification.destination);
  with_server(app, [shown = std::move(shown), done = std::move(done)](shellkit::App& owner,
                                                                      shellkit::NotificationServer* server) mutable {
    if (!server) {
      return done(std::unexpected("notification_delivery"));
    }
    // Without a key no click through the application action is taken: the
    // target is left unsealed.
    if (const auto key = click_key(owner.config_dir())) {
      shown.action_target = seal_click_target(*key, shown.identifier);
    }
    server->show(shown, answer_limit, [done](shellkit::NotificationResult answer) {
      if (answer) {
        return done({});
      }
      done(std::unexpected(answer.error() == NotificationFailure::timed_out ? "notification_delivery_timeout"
                                                                            : "notification_delivery"));
    });
  });
}

}  // namespace kestrune::notifications
