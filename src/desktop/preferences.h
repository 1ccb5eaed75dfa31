#pragma once
// The few choices the user makes in the shell itself, kept across restarts
// in <configuration folder>/preferences.json:
//
//   {"notificationSounds": true}
//
// - notificationSounds: whether notifications play their sound (on unless
//   the user turned it off in the tray icon's menu).
//
// A missing or unreadable file means the defaults; keys the shell does not
// know are kept as they are. Without a configuration folder the choices last
// for the process only.
//
// UI thread only, like the handlers it calls.

#include <filesystem>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "shellkit/support/result.h"

namespace kestrune {

class Preferences {
 public:
  // Reads the file in config_dir (empty: none).
  void load(const std::filesystem::path& config_dir);

  bool notification_sounds() const { return m_notification_sounds; }
  // Keeps the choice and tells every listener when it changed; the error
  // says why the file could not be written (the choice holds for this run).
  shellkit::Status set_notification_sounds(bool on);
  // Called with the new value after every change.
  void on_notification_sounds_changed(std::function<void(bool)> listener);

 private:
  shellkit::Status save();

  std::filesystem::path m_file;
  nlohmann::json m_kept = nlohmann::json::object();
  bool m_notification_sounds = true;
  std::vector<std::function<void(bool)>> m_sound_listeners;
};

}  // namespace kestrune
