#pragma once
// The shell's own tray icon, the counterpart of the dock icon on this
// platform: the application's icon, there for the process's whole life.
//
// - A left click brings main back (as a reopen does).
// - Its menu, in the UI language: "Open Kestrune"; the check items "Start at
//   Login" (autostart.h: the mark shows the file) and "Notification Sounds"
//   (preferences.h); a separator; "Quit Kestrune", which ends the shell as
//   the menu bar's Quit does.
// - The pages' badge count shows as its tooltip ("Kestrune: 3 unread") and
//   its attention picture.
// - An autostart entry that cannot be written or removed answers the user
//   with the reason, as a desktop notice; the mark stays as the file is.
//
// UI thread.

#include <memory>

#include "shellkit/app/app.h"
#include "shellkit/services/app_tray.h"

namespace kestrune {

inline constexpr char tray_open_id[] = "tray-open";
inline constexpr char tray_start_at_login_id[] = "tray-start-at-login";
inline constexpr char tray_notification_sounds_id[] = "tray-notification-sounds";
inline constexpr char tray_quit_id[] = "tray-quit";

// The service the assembly registers.
std::unique_ptr<shellkit::services::AppTray> make_shell_tray();

// Gives the icon its menu, with the marks as they are now (set-up step).
void install_shell_tray_menu(const shellkit::AppHandle& app);

}  // namespace kestrune
