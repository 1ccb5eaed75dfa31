#pragma once
// The bridge on the desktop's notification server, whatever speaks to it
// (the backend's NotificationServer):
//
// - Permission: "granted" when the server answers within 10 s,
//   "unavailable" when there is none (one may appear later: every call looks
//   again), else "notification_permission_timeout" or
//   "notification_permission". There is no question to ask the user.
// - Send: title and body as plain text, the destination's JSON as the
//   identifier (replacing a shown notification with the same one), and that
//   identifier sealed (click_seal.h) as the target of the application
//   action a click invokes. A
//   refusal or a missing server is "notification_delivery", no answer
//   within 10 s "notification_delivery_timeout".
// - Clicks: a click on one of them hands its destination to activate, with
//   the activation token the server sent for it.
//
// Calls may come from any thread; the server is asked on the UI thread.

#include <memory>

#include "shellkit/desktop/notification_server.h"
#include "src/notifications/bridge.h"

namespace kestrune::notifications {

std::shared_ptr<Bridge> server_bridge(std::shared_ptr<shellkit::NotificationServer> server);

}  // namespace kestrune::notifications
