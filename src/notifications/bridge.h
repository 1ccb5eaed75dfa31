#pragma once
// The narrow interface between the notification commands and the desktop's
// notification server. The desktop build speaks to the backend's
// NotificationServer (server_bridge.h); headless tests put a stand-in of
// their own in its place; without either, no_server() answers as a desktop
// without a notification server does.
//
// Every answer comes back through a callback, never by blocking: a send that
// waits for the server holds no thread. Each callback is called at most once,
// on any thread; a bridge that can no longer answer destroys the callback
// uncalled (callers treat that as a failed task).

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shellkit/app/app.h"
#include "src/notifications/records.h"

namespace kestrune::notifications {

// A permission status ("granted", "denied", "prompt", "unavailable") or an
// error code ("notification_permission", "notification_permission_timeout").
using PermissionAnswer = std::expected<std::string, std::string>;
using PermissionDone = std::function<void(PermissionAnswer)>;
// Success, or "notification_metadata", "notification_delivery",
// "notification_delivery_timeout".
using SendAnswer = std::expected<void, std::string>;
using SendDone = std::function<void(SendAnswer)>;

class Bridge {
 public:
  virtual ~Bridge() = default;

  // UI thread, once per bridge, during start-up: remembers the application
  // (clicks are handed to activate with it) and starts listening for the
  // server's clicks. A second call is "notification_setup" and changes
  // nothing. A missing server is no error here.
  virtual shellkit::Status setup(const shellkit::AppHandle& app) = 0;

  // Any thread. The current permission; request asks the user where the
  // platform has a question to ask.
  virtual void permission(bool request, PermissionDone done) = 0;

  // Any thread. Shows the notification: title and body as plain text, its
  // destination's JSON as its identifier, replacing an earlier notification
  // with the same identifier that is still shown. A click on it reaches
  // activate with that destination.
  virtual void send(const Notification& notification, SendDone done) = 0;
};

// A desktop with no notification server: the permission is "unavailable"
// and a send is "notification_delivery".
std::shared_ptr<Bridge> no_server();

// Start-up's first step: the application's bridge set-up.
shellkit::Status setup(const shellkit::AppHandle& app);

}  // namespace kestrune::notifications
