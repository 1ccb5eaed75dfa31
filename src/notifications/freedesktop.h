#pragma once
// The bridge on the desktop's notification server: the freedesktop Desktop
// Notifications interface (org.freedesktop.Notifications on the session bus),
// through GIO's D-Bus client.
//
// - Permission: "granted" when the server answers its server information
//   within 10 s, "unavailable" when there is no session bus or no server
//   (one may appear later: every call looks again), else
//   "notification_permission_timeout" or "notification_permission". There is
//   no question to ask the user on this desktop.
// - Send: the title as summary and the body as body, both shown as plain
//   text (escaped when the server reads the body as markup), application
//   name "Kestrune", the `default` action, the application id as desktop
//   entry, a sound where the server plays them. A notification with the
//   same identifier that the server still shows is replaced. A D-Bus error
//   is "notification_delivery", no answer within 10 s
//   "notification_delivery_timeout".
// - Clicks: the server's `default` action on a notification we sent hands
//   its destination to activate, with the activation token the server sent
//   for it; any action or closing forgets the notification.
//
// Every D-Bus call is asynchronous and made on the UI thread's main context,
// where its answers and the server's signals arrive: no thread ever waits
// for the server.

#include <memory>

#include "src/notifications/bridge.h"

namespace kestrune::notifications {

std::shared_ptr<Bridge> freedesktop_bridge();

}  // namespace kestrune::notifications
