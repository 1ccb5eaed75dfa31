#pragma once
// Starting the shell at login: a desktop entry in the user's autostart
// folder, <config root>/autostart/com.kestrune.desktop.desktop, that every
// desktop's session starts (XDG Autostart). Its Exec runs the installed
// program with --hidden, so the shell comes up in the tray with its page
// loaded and no window in the user's face.
//
// - The entry is ours when it carries the line X-Kestrune-Autostart=true;
//   only the user's choice in the tray icon's menu writes it or removes it
//   (nothing installs it by itself), and an entry that is not ours (another
//   program's, or no desktop entry at all) is left as it is.
// - The check mark shows whether the file starts something at login: there,
//   a desktop entry, and not switched off (Hidden=true,
//   X-GNOME-Autostart-enabled=false).
// - Written atomically, owner-only (0600).

#include <filesystem>
#include <string>

#include "shellkit/support/result.h"

namespace kestrune {

inline constexpr char autostart_marker[] = "X-Kestrune-Autostart=true";

struct AutostartState {
  bool present = false;  // a file is there
  bool ours = false;     // written by the shell (autostart_marker)
  bool enabled = false;  // it starts something at login
};

// config_root: the folder that holds the configuration folders
// ($XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path autostart_file(const std::filesystem::path& config_root);
AutostartState read_autostart(const std::filesystem::path& file);

// The entry that starts program with --hidden.
std::string autostart_entry(const std::filesystem::path& program);

// Writes the entry (its folder made when missing); a file that is not ours
// is refused and left. The error is the reason, for the user.
shellkit::Status enable_autostart(const std::filesystem::path& file, const std::filesystem::path& program);
// Removes our entry; none is no error; a file that is not ours is refused and left.
shellkit::Status disable_autostart(const std::filesystem::path& file);

// The program's own executable (/proc/self/exe); empty when unknown.
std::filesystem::path running_program();

}  // namespace kestrune
