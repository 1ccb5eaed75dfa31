#pragma once
// Whether the desktop asks applications not to disturb the user right now,
// as each notification server says it:
//
// - a freedesktop server's own `Inhibited` property on its interface
//   (org.freedesktop.Notifications; Plasma's "Do not disturb"), and dunst's
//   `paused` property on its control interface (org.dunstproject.cmd0, what
//   `dunstctl set-paused` sets), both on /org/freedesktop/Notifications;
//   a server that has neither, or does not answer within the limit, asks
//   for nothing;
// - GNOME: the `show-banners` key of org.gnome.desktop.notifications off
//   (GNOME's "Do Not Disturb"), read through GSettings where the schema is
//   installed.
//
// UI thread; done is called there, once, within the limit.

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>

namespace shellkit::gtk {

// The server a message went to.
enum class MessageServer { freedesktop, gnome };

void ask_do_not_disturb(const std::shared_ptr<GDBusConnection>& bus, MessageServer server,
                        std::chrono::milliseconds limit, std::function<void(bool quiet)> done);

}  // namespace shellkit::gtk
