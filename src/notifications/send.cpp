#include "src/notifications/send.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "shellkit/bridge/arguments.h"
#include "src/notifications/destination_url.h"
#include "src/notifications/reading_inbox.h"
#include "src/notifications/server.h"
#include "src/notifications/withdraw.h"

namespace kestrune::notifications {

namespace {

constexpr char state_error[] = "notification_state";
constexpr char account_error[] = "notification_account";
constexpr char task_error[] = "notification_task";

using Outcome = std::expected<std::string, std::string>;

// The page's epoch and account are still its window's: "notification_state"
// on a damaged lock, "notification_account" when not.
std::expected<void, std::string> check_identity(shellkit::App& app, std::string_view label,
                                                const Notification& notification) {
  const auto state = app.state<NotificationState>();
  if (!state) {
    return std::unexpected(state_error);
  }
  const auto current = state->with([&](const State& s) {
    return current_identity(s, label, notification.epoch, notification.destination.account_id);
  });
  if (!current) {
    return std::unexpected(state_error);
  }
  if (!*current) {
    return std::unexpected(account_error);
  }
  return {};
}

// One delivery under way, from the reserved batch to the page's answer. The
// steps that wait for the notification server continue in its callbacks,
// so no thread waits. Whatever ends it, the batch leaves the
// reserved keys (into the handled ones when the notification was shown or
// is not needed) and the page gets one answer; a delivery whose callback the
// server dropped uncalled ends as "notification_task".
class Delivery : public std::enable_shared_from_this<Delivery> {
 public:
  Delivery(std::weak_ptr<shellkit::App> app, std::string label, Notification notification, std::vector<EventKey> batch,
           shellkit::Responder responder)
      : m_app(std::move(app)),
        m_label(std::move(label)),
        m_notification(std::move(notification)),
        m_batch(std::move(batch)),
        m_responder(std::move(responder)) {}
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;
  ~Delivery() { finish(std::unexpected(task_error)); }

  void start() {
    continue_with([this](shellkit::App& app) {
      if (auto identity = check_identity(app, m_label, m_notification); !identity) {
        return finish(std::unexpected(identity.error()));
      }
      permission(app, false,
                 [self = shared_from_this()](PermissionAnswer answer) { self->after_permission(std::move(answer)); });
    });
  }

 private:
  void after_permission(PermissionAnswer answer) {
    continue_with([this, answer = std::move(answer)](shellkit::App& app) {
      if (!answer) {
        return finish(std::unexpected(answer.error()));
      }
      if (*answer != "granted") {
        return finish(std::unexpected("notification_denied"));
      }
      // The wait may have outlasted the page, its account or the user's
      // look at another inbox.
      if (auto identity = check_identity(app, m_label, m_notification); !identity) {
        return finish(std::unexpected(identity.error()));
      }
      if (reading_inbox(app, m_notification.destination)) {
        return finish("suppressed");
      }
      send(app, m_notification, [self = shared_from_this()](SendAnswer sent) {
        const bool shown = sent.has_value();
        self->finish(shown ? Outcome("sent") : Outcome(std::unexpected(sent.error())));
        if (shown) {
          self->ask_for_attention();
        }
      });
    });
  }

  // A notification for a window the user is not looking at marks that
  // window (the taskbar flashes it) until it gets focus (lib.cpp clears it).
  void ask_for_attention() {
    continue_with([this](shellkit::App& app) {
      if (const auto window = app.get_window(m_label); window && !window->is_focused().value_or(false)) {
        (void)window->request_attention(true);
      }
    });
  }

  // Runs a step with the application on the UI thread (posted there from
  // any other thread: the windows it asks about live there); a step that
  // fails ends the delivery as a failed task, and one whose application is
  // gone ends it unanswered.
  template <typename Step>
  void continue_with(Step step) {
    const auto app = m_app.lock();
    if (!app) {
      return finish(std::unexpected(task_error));
    }
    if (!app->on_ui_thread()) {
      app->post(
          [self = shared_from_this(), step = std::move(step)]() mutable { self->continue_with(std::move(step)); });
      return;
    }
    try {
      step(*app);
    } catch (...) {
      finish(std::unexpected(task_error));
    }
  }

  void finish(Outcome outcome) noexcept {
    if (m_finished.exchange(true)) {
      return;
    }
    try {
      if (const auto app = m_app.lock()) {
        const auto state = app->state<NotificationState>();
        const auto released = state->with([&](State& s) {
          for (auto& key : m_batch) {
            if (outcome) {
              remember(s, std::move(key));
            } else {
              s.reserved.erase(key);
            }
          }
          if (outcome && *outcome == "sent") {
            note_shown(s, m_notification.destination);
          }
        });
        if (!released) {
          m_responder.reject(state_error);
          return;
        }
      }
      if (outcome) {
        m_responder.resolve(*outcome);
      } else {
        m_responder.reject(outcome.error());
      }
    } catch (...) {
      m_responder.reject(task_error);
    }
  }

  std::weak_ptr<shellkit::App> m_app;
  std::string m_label;
  Notification m_notification;
  std::vector<EventKey> m_batch;
  shellkit::Responder m_responder;
  std::atomic<bool> m_finished{false};
};

// What the first critical section decided.
struct Decision {
  Outcome outcome;                // set unless the batch is to be delivered
  std::vector<EventKey> deliver;  // the reserved batch when it is
};

}  // namespace

std::expected<std::vector<EventKey>, std::string> reserve_events(State& state, std::string_view account_id,
                                                                 const std::vector<std::string>& event_ids) {
  // The new ids first, as views: nothing is copied unless the batch fits.
  std::vector<std::string_view> fresh;
  fresh.reserve(event_ids.size());
  for (const auto& id : event_ids) {
    const EventKeyView key(account_id, id);
    if (state.reserved.contains(key) || state.remembered.contains(key) || std::ranges::find(fresh, id) != fresh.end()) {
      continue;
    }
    fresh.push_back(id);
  }
  if (state.reserved.size() + fresh.size() > reserved_limit) {
    return std::unexpected("notification_busy");
  }
  std::vector<EventKey> batch;
  batch.reserve(fresh.size());
  for (const auto id : fresh) {
    batch.emplace_back(std::string(account_id), std::string(id));
    state.reserved.insert(batch.back());
  }
  return batch;
}

void remember(State& state, EventKey key) {
  state.reserved.erase(key);
  state.remembered.push_back(std::move(key));
  while (state.remembered.size() > remembered_limit) {
    state.remembered.pop_front();
  }
}

bool valid_payload(const Notification& n, const shellkit::url::Url& page_url) {
  if (n.title.empty() || n.title.size() > title_limit || n.body.size() > body_limit) {
    return false;
  }
  if (n.event_ids.empty() || n.event_ids.size() > event_ids_limit) {
    return false;
  }
  if (std::ranges::find(n.event_ids, n.destination.id) == n.event_ids.end()) {
    return false;
  }
  for (const auto& id : n.event_ids) {
    if (id.empty() || id.size() > event_id_limit || has_control_character(id)) {
      return false;
    }
  }
  return destination_url(page_url, n.destination).has_value();
}

// UI thread: the second half of a send, with the window's page at hand.
void decide(const shellkit::AppHandle& app, const shellkit::Invocation& call, Notification notification) {
  const auto window = call.window;
  const auto page = window.url();
  if (!page) {
    return call.responder.reject("notification_origin");
  }
  const auto page_url = shellkit::url::Url::parse(*page);
  if (!page_url) {
    return call.responder.reject("notification_origin");
  }
  if (!valid_payload(notification, *page_url)) {
    return call.responder.reject("notification_payload");
  }
  const bool reading = reading_inbox(*app, notification.destination);

  const auto state = app->state<NotificationState>();
  if (!state) {
    return call.responder.reject(state_error);
  }
  const auto& label = window.label();
  auto decision = state->with([&](State& s) -> Decision {
    if (!current_identity(s, label, notification.epoch, notification.destination.account_id)) {
      return {std::unexpected(account_error), {}};
    }
    auto batch = reserve_events(s, notification.destination.account_id, notification.event_ids);
    if (!batch) {
      return {std::unexpected(batch.error()), {}};
    }
    if (batch->empty()) {
      return {"duplicate", {}};
    }
    if (reading) {
      for (auto& key : *batch) {
        remember(s, std::move(key));
      }
      return {"suppressed", {}};
    }
    return {Outcome(), std::move(*batch)};
  });
  if (!decision) {
    return call.responder.reject(state_error);
  }
  if (decision->deliver.empty()) {
    if (decision->outcome) {
      return call.responder.resolve(*decision->outcome);
    }
    return call.responder.reject(decision->outcome.error());
  }
  // The lock is released; the delivery goes on through the server's answers.
  std::make_shared<Delivery>(app, label, std::move(notification), std::move(decision->deliver), call.responder)
      ->start();
}

void send_body(const shellkit::AppHandle& app, const shellkit::Invocation& call, const nlohmann::json& object) {
  auto notification = read_notification(object);
  if (!notification) {
    return call.responder.reject(shellkit::arguments::invalid("notification", call.command, notification.error()));
  }
  // The window's page and what the user looks at are the UI thread's to
  // ask: the rest of the call continues there.
  app->post([weak = std::weak_ptr<shellkit::App>(app), call, notification = std::move(*notification)]() mutable {
    if (const auto alive = weak.lock()) {
      decide(alive, call, std::move(notification));
    }
  });
}

void permission_body(const shellkit::AppHandle& app, const shellkit::Invocation& call, bool request) {
  // Answers once; a server that drops the callback uncalled answers "notification_task".
  struct Answer {
    shellkit::Responder responder;
    ~Answer() { responder.reject(task_error); }
  };
  auto answer = std::make_shared<Answer>();
  answer->responder = call.responder;
  permission(*app, request, [answer](PermissionAnswer status) {
    if (status) {
      answer->responder.resolve(*status);
    } else {
      answer->responder.reject(status.error());
    }
  });
}

}  // namespace kestrune::notifications
