/*
 * Plays a notification server in virtual time: configured results become delayed jobs handed to
 * m_post. Permission calls and shows share one path, which weighs the configured delay against the
 * caller's limit. An accepted notification reaches the sent and shown lists only once its delay
 * has passed, and clicks and withdrawals then look up messages on screen by identifier.
 */
#include "shellkit/headless/headless_notifications.h"

#include <algorithm>
#include <utility>

namespace shellkit::headless {

HeadlessNotifications::Behaviour HeadlessNotifications::no_server() {
  return Behaviour{.permission = std::unexpected(NotificationFailure::absent),
                   .show = std::unexpected(NotificationFailure::absent)};
}

void HeadlessNotifications::answer(NotificationResult result, std::chrono::milliseconds delay,
                                   std::chrono::milliseconds limit, NotificationDone done,
                                   std::function<void()> taken) {
  if (m_behaviour.drops_answers) {
    return;
  }
  // With a delay of 500 ms and a limit of 200 ms, the caller hears timed_out at 200 and taken runs
  // at 500. A delay equal to the limit is in time.
  if (delay > limit) {
    m_post(limit, [done = std::move(done)] { done(std::unexpected(NotificationFailure::timed_out)); });
    if (taken) {
      m_post(delay, std::move(taken));
    }
    return;
  }
  m_post(delay, [result, done = std::move(done), taken = std::move(taken)] {
    // Runs before done, so the callback already finds the notification in the lists.
    if (taken) {
      taken();
    }
    done(result);
  });
}

void HeadlessNotifications::probe(std::chrono::milliseconds limit, NotificationDone done) {
  m_permission_calls.push_back(false);
  answer(m_behaviour.permission, m_behaviour.permission_delay, limit, std::move(done));
}

void HeadlessNotifications::ask(std::chrono::milliseconds limit, NotificationDone done) {
  m_permission_calls.push_back(true);
  answer(m_behaviour.permission, m_behaviour.permission_delay, limit, std::move(done));
}

void HeadlessNotifications::show(const DesktopNotification& notification, std::chrono::milliseconds limit,
                                 NotificationDone done) {
  const auto result = m_behaviour.show;
  std::function<void()> taken;
  if (result) {
    taken = [this, notification] { take(notification); };
  }
  answer(result, m_behaviour.show_delay, limit, std::move(done), std::move(taken));
}

void HeadlessNotifications::take(const DesktopNotification& notification) {
  m_sent.push_back(notification);
  // Only messages replace one another; other kinds add up on screen. The sent list keeps every
  // one.
  if (notification.kind == NotificationKind::message) {
    std::erase_if(m_shown, [&](const DesktopNotification& shown) {
      return shown.kind == NotificationKind::message && shown.identifier == notification.identifier;
    });
  }
  m_shown.push_back(notification);
}

void HeadlessNotifications::withdraw() {
  // Later clicks go unreported until on_click() sets a handler again.
  m_clicked = {};
  m_shown.clear();
}

void HeadlessNotifications::withdraw_message(const std::string& identifier) {
  m_withdrawn.push_back(identifier);
  std::erase_if(m_shown, [&](const DesktopNotification& shown) {
    return shown.kind == NotificationKind::message && shown.identifier == identifier;
  });
}

bool HeadlessNotifications::click(const std::string& identifier, const std::string& action,
                                  std::optional<std::string> token) {
  const auto it = std::ranges::find_if(m_shown, [&](const DesktopNotification& shown) {
    return shown.kind == NotificationKind::message && shown.identifier == identifier;
  });
  if (it == m_shown.end()) {
    return false;
  }
  if (action != "default") {
    return true;
  }
  m_shown.erase(it);
  if (m_clicked) {
    // The job holds its own copy of the handler, so a withdraw() before it runs does not stop this
    // report.
    m_post(std::chrono::milliseconds(0),
           [clicked = m_clicked, identifier, token = std::move(token)] { clicked(identifier, token); });
  }
  return true;
}

}  // namespace shellkit::headless
