#pragma once
// The desktop's notification server: the freedesktop Desktop Notifications
// interface (org.freedesktop.Notifications on the session bus), through
// GIO's D-Bus client; messages go to GNOME's interface (org.gtk.Notifications)
// instead when its name has an owner.
//
// - GNOME's: the identifier is the notification's id (an equal one replaces
//   it), title and body as plain text, the default action the application
//   action notification_click_action with the identifier as its target. The
//   desktop keeps the notification after the application ended; a click
//   reaches the application as ActivateAction on its bus name (the bus
//   starts it when it does not run), not through on_click. probe answers
//   at once when that server is there. Notices always go to the freedesktop
//   server (GNOME runs both).
//
// - probe: the server's information within the limit; absent when there is
//   no session bus or no server (one may appear later: every call looks
//   again).
// - show: the title as summary and the body as body, both shown as plain
//   text (escaped when the server reads the body as markup), under the
//   application's name, with the desktop entry's name as icon name
//   (app_icon) and `desktop-entry` hint on every notification. A message
//   also offers the `default` action, asks for a sound where the server
//   plays them (the "sound" capability), and replaces a message with the
//   same identifier that the server still shows.
// - Sound: where the server plays none (no "sound" capability, and GNOME's
//   interface, which has no sound at all), the application plays the
//   message sound itself once the server has taken the message
//   (gtk_notification_sound.h), unless the desktop asks for quiet
//   (gtk_do_not_disturb.h) or sounds are off (set_sounds).
//   A notice about a file offers `default` (opens the file) and, where the
//   server lists "actions" among its capabilities, `show-in-folder`; these
//   clicks are the server's own business, not on_click's.
// - withdraw: CloseNotification for every notification posted to the
//   freedesktop server that it has not closed (GNOME's keeps its own),
//   sent without awaiting answers and flushed. A server that lists
//   "persistence" keeps expired notifications in its list (Plasma's
//   history): those count as not closed until the user dismisses them.
// - withdraw_message: CloseNotification for the freedesktop server's,
//   RemoveNotification for GNOME's, without awaiting answers.
// - Clicks: the server's `default` action on a message we showed reports its
//   identifier, with the activation token the server sent for it, and the
//   message is closed (some servers leave it on screen); any action or
//   closing forgets the message.
//
// Every D-Bus call is asynchronous and made on the UI thread's main context,
// where its answers and the server's signals arrive: no thread ever waits
// for the server.

#include <memory>
#include <string>

#include "shellkit/desktop/notification_server.h"

namespace shellkit::gtk {

// desktop_entry: the application's identifier, as its desktop entry is named;
// application_name: the name the server shows for it.
std::shared_ptr<NotificationServer> make_notification_server(std::string desktop_entry, std::string application_name);

}  // namespace shellkit::gtk
