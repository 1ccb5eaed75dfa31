#pragma once
// The desktop's notification server (the backend's NotificationServer) as
// the notification commands use it:
//
// - Permission: "granted" when the server answers within 10 s, "denied"
//   where the desktop asks the user and the user said no, "unavailable"
//   when there is no server (one may appear later: every call looks again),
//   else "notification_permission_timeout" or "notification_permission".
//   Asking (request) puts the question to the user where the desktop has
//   one to ask.
// - Send: title and body as plain text, the destination's JSON as the
//   identifier (replacing a shown notification with the same one), and that
//   identifier sealed (click_seal.h) as the target of the application
//   action a click invokes. A
//   refusal or a missing server is "notification_delivery", no answer
//   within 10 s "notification_delivery_timeout".
// - Clicks: a click on one of them hands its destination to activate, with
//   the activation token the server sent for it.
//
// A backend without a notification server answers as a desktop without
// one. Calls may come from any thread; the server is asked on the UI thread,
// and every answer comes back through a callback there, called at most once
// (dropped uncalled when the application can no longer answer: callers
// treat that as a failed task).

#include <expected>
#include <functional>
#include <string>

#include "shellkit/app/app.h"
#include "src/notifications/records.h"

namespace kestrune::notifications {

// A permission status ("granted", "denied", "unavailable") or an error code
// ("notification_permission", "notification_permission_timeout").
using PermissionAnswer = std::expected<std::string, std::string>;
using PermissionDone = std::function<void(PermissionAnswer)>;
// Success, or "notification_delivery", "notification_delivery_timeout".
using SendAnswer = std::expected<void, std::string>;
using SendDone = std::function<void(SendAnswer)>;

// UI thread, once, during start-up: starts listening for the server's
// clicks. A second call is "notification_setup" and changes nothing; a
// missing server is no error here.
shellkit::Status setup(const shellkit::AppHandle& app);

void permission(shellkit::App& app, bool request, PermissionDone done);
void send(shellkit::App& app, const Notification& notification, SendDone done);

}  // namespace kestrune::notifications
