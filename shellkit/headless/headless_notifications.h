#pragma once
// The desktop's notification server as the headless backend models it: a
// server on the bus or none, the user's permission, answers that take
// virtual time (one later than the caller's limit is a time-out; the server
// still takes the notification then), the notifications on screen, and the
// test's clicks on them, reported as a server reports them to the process
// that posted the message (so that the application's end takes all of them
// back).
//
// Threading: like every NotificationServer, called on the UI thread; the
// test drives it from the same thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shellkit/desktop/notification_server.h"

namespace shellkit::headless {

class HeadlessNotifications final : public NotificationServer {
 public:
  // Runs a job on the UI queue once the delay of virtual time has passed
  // (zero: as the next job).
  using Post = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
  explicit HeadlessNotifications(Post post) : m_post(std::move(post)) {}

  void on_click(ClickHandler handler) override { m_clicked = std::move(handler); }
  void probe(std::chrono::milliseconds limit, NotificationDone done) override;
  void ask(std::chrono::milliseconds limit, NotificationDone done) override;
  void show(const DesktopNotification& notification, std::chrono::milliseconds limit, NotificationDone done) override;
  // Every click here reaches only this process: everything shown goes, and
  // clicks are no longer reported.
  void withdraw() override;
  // The shown message with that identifier leaves the screen.
  void withdraw_message(const std::string& identifier) override;
  void set_sounds(bool enabled) override { m_sounds = enabled; }

  // --- The test plays the desktop and the user ---
  struct Behaviour {
    // What a permission call (a probe, or a question to the user) answers,
    // and after how long.
    NotificationResult permission = {};
    std::chrono::milliseconds permission_delay{0};
    // What showing answers, and after how long; only a notification the
    // server takes (success) comes on screen.
    NotificationResult show = {};
    std::chrono::milliseconds show_delay{0};
    // A server that can no longer answer (its connection went while the
    // call was on its way): every callback is dropped uncalled.
    bool drops_answers = false;
  };
  // No server on the bus (the model's start): every call answers absent.
  static Behaviour no_server();
  void set(Behaviour behaviour) { m_behaviour = std::move(behaviour); }
  const Behaviour& behaviour() const { return m_behaviour; }

  // Every notification the server took, oldest first.
  const std::vector<DesktopNotification>& sent() const { return m_sent; }
  // The notifications on screen, oldest first: a message replaces the shown
  // message with the same identifier; a click on it takes it away.
  const std::vector<DesktopNotification>& shown() const { return m_shown; }
  // Each permission call so far, in order: true when it asked the user.
  const std::vector<bool>& permission_calls() const { return m_permission_calls; }
  // The identifiers of the messages the application withdrew one by one, in order.
  const std::vector<std::string>& withdrawn() const { return m_withdrawn; }
  // Whether the application last switched its own sounds on (the start) or off.
  bool sounds() const { return m_sounds; }

  // The user acts on the shown message with that identifier: "default" is a
  // click on it, reported with the token (as the server hands one over) as
  // the next UI job, and the message leaves the screen; any other action is
  // none the message offers and changes nothing. False when no message with
  // that identifier is shown.
  bool click(const std::string& identifier, const std::string& action = "default",
             std::optional<std::string> token = std::nullopt);

 private:
  // Answers done with answer after delay, or with a time-out at limit when
  // the delay is longer; then runs taken (when given) at the delay.
  void answer(NotificationResult answer, std::chrono::milliseconds delay, std::chrono::milliseconds limit,
              NotificationDone done, std::function<void()> taken = {});
  void take(const DesktopNotification& notification);

  Post m_post;
  ClickHandler m_clicked;
  Behaviour m_behaviour = no_server();
  std::vector<DesktopNotification> m_sent;
  std::vector<DesktopNotification> m_shown;
  std::vector<bool> m_permission_calls;
  std::vector<std::string> m_withdrawn;
  bool m_sounds = true;
};

}  // namespace shellkit::headless
