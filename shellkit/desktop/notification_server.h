#pragma once
// The desktop's notification server, as the framework sees it: show a
// notification, learn whether a server answers, hear the clicks. A backend
// that has one offers it (Backend::notification_server); the GTK backend's
// speaks the freedesktop Desktop Notifications interface over D-Bus, or
// GNOME's, which keeps notifications after the application has ended.
//
// Clicks arrive one of two ways: through on_click, from a server that tells
// the process that posted the message, or as the application action
// notification_click_action (ApplicationBus, application_bus.h) whose target
// is the message's identifier, from a server that activates the application
// itself, starting it first when it no longer runs (the target is the
// message's action_target, or its identifier).
//
// Where a click on a message can only reach the process that posted it, a
// message left on screen after the process has ended does nothing when
// clicked: the application ending normally takes back what it showed there
// (withdraw). What the desktop keeps for the application (GNOME's server,
// which starts it for a click) stays.
//
// Threading: every method is called on the UI thread and every callback is
// made there. No call blocks: answers come back through the callbacks, each
// called at most once (a server that can no longer answer drops it uncalled).

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace shellkit {

// The application action a click on a message invokes, where the desktop's
// server activates the application; its target is the message's identifier.
inline constexpr char notification_click_action[] = "notification-click";

// How a call to the notification server failed: no server, an error from
// it, no answer in time, or (permission calls, on a desktop that asks the
// user) the user does not let the application show notifications.
enum class NotificationFailure { absent, refused, timed_out, denied };
using NotificationResult = std::expected<void, NotificationFailure>;
using NotificationDone = std::function<void(NotificationResult)>;

enum class NotificationKind {
  // A message the user may click: it offers the default action, names the
  // application's desktop entry, is heard (the server's sound, or the
  // application's own where the server plays none and the desktop does not
  // ask for quiet), and replaces a shown notification with the same
  // identifier.
  message,
  // A notice: nothing replaced, no sound. Its default action opens its
  // file, when it has one, and a second action shows the file in its folder
  // where the server offers actions; without a file it offers none.
  notice,
};

struct DesktopNotification {
  NotificationKind kind = NotificationKind::message;
  std::string title;       // shown as plain text
  std::string body;        // shown as plain text (escaped for servers that read markup)
  std::string identifier;  // messages: what a click on it reports
  // Messages: the target of the application action a click invokes, where
  // the server activates the application (anyone on the bus may invoke it,
  // so the caller may seal it); the identifier when empty.
  std::string action_target;
  // Notices: the file the notice is about (absolute), or empty; the labels
  // of its two actions, in the application's language.
  std::filesystem::path file = {};
  std::string open_label = "Open";
  std::string show_label = "Show in folder";
};

class NotificationServer {
 public:
  virtual ~NotificationServer() = default;

  // The handler of clicks on messages this server showed: the message's
  // identifier, and the activation token the server handed over with the
  // click, if any. Set once, at start-up; the server starts listening.
  using ClickHandler = std::function<void(const std::string& identifier, std::optional<std::string> token)>;
  virtual void on_click(ClickHandler handler) = 0;

  // Whether a server answers within limit (and lets the application show
  // notifications): absent when there is none.
  virtual void probe(std::chrono::milliseconds limit, NotificationDone done) = 0;

  // The same, asking the user first where the desktop has a question to ask
  // (denied: the user said no). The freedesktop servers have none: a probe.
  virtual void ask(std::chrono::milliseconds limit, NotificationDone done) { probe(limit, std::move(done)); }

  // Shows the notification; done when the server has taken it, or with the
  // failure (timed_out: no answer within limit).
  virtual void show(const DesktopNotification& notification, std::chrono::milliseconds limit,
                    NotificationDone done) = 0;

  // The application is ending normally (quit, the session's signal, a
  // restart): takes back every notification still shown that a click could
  // no longer reach. The requests have left the process when it returns
  // (it may wait that long, briefly, for the connection), so the caller may
  // end the process at once; no answer is awaited. Clicks are not heard
  // afterwards.
  virtual void withdraw() = 0;

  // Takes back the message with this identifier wherever it is still shown
  // (the user has read it elsewhere, or opened it): the server removes it
  // from the screen and from its list. Nothing when none is shown. No
  // answer is awaited.
  virtual void withdraw_message(const std::string& identifier) = 0;

  // Whether the application plays the desktop's message sound itself where
  // the server will not play one (on until switched off). Any thread.
  virtual void set_sounds(bool enabled) { (void)enabled; }
};

}  // namespace shellkit
