#pragma once
// One plain notification through the desktop's notification server
// (org.freedesktop.Notifications on the session bus), fire and forget: no
// answer is awaited and a missing server is no error.
//
// UI thread (the GLib main loop finishes the calls).

#include <string>

namespace kestrune {

void send_desktop_notice(const std::string& title, const std::string& body);

}  // namespace kestrune
