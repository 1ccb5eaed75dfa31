#pragma once
// The few choices the user makes in the shell itself, kept across restarts
// in <configuration folder>/preferences.json:
//
//   {"notificationSounds": true, "spellingLanguages": ["pl_PL", "en_US"]}
//
// - notificationSounds: whether notifications play their sound (on unless
//   the user turned it off in the tray icon's menu).
// - spellingLanguages: the spelling dictionaries the user chose in a text
//   field's context menu, in order (empty: spell checking off); absent, the
//   dictionaries of the user's preferred languages. Whether each is
//   installed is the spelling code's to check.
//
// A missing or unreadable file means the defaults; keys the shell does not
// know are kept as they are. Without a configuration folder the choices last
// for the process only.
//
// UI thread only, like the handlers it calls.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

  const std::optional<std::vector<std::string>>& spelling_languages() const { return m_spelling_languages; }
  shellkit::Status set_spelling_languages(std::vector<std::string> dictionaries);
  // What was wrong with the file's spellingLanguages (not a list of names),
  // empty when nothing was: the value is then taken as absent.
  const std::string& spelling_languages_problem() const { return m_spelling_problem; }

 private:
  shellkit::Status save();

  std::filesystem::path m_file;
  nlohmann::json m_kept = nlohmann::json::object();
  bool m_notification_sounds = true;
  std::optional<std::vector<std::string>> m_spelling_languages;
  std::string m_spelling_problem;
  std::vector<std::function<void(bool)>> m_sound_listeners;
};

}  // namespace kestrune
