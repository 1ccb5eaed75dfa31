/*
 * Holds the user's choices in memory and mirrors them to a JSON file. load() keeps the whole
 * parsed object in m_kept and copies the known keys into typed members; the setters update both,
 * and save() writes m_kept back, which is how unknown keys survive. Call load() before the
 * setters, because it sets the file path and replaces m_kept.
 */
#include "src/desktop/preferences.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "shellkit/support/file_write.h"
#include "shellkit/support/json_strict.h"

namespace kestrune {

namespace {

constexpr char file_name[] = "preferences.json";
constexpr char sounds_key[] = "notificationSounds";
constexpr char spelling_key[] = "spellingLanguages";

}  // namespace

void Preferences::load(const std::filesystem::path& config_dir) {
  m_file = config_dir.empty() ? std::filesystem::path() : config_dir / file_name;
  m_kept = nlohmann::json::object();
  m_spelling_languages.reset();
  m_spelling_problem.clear();
  if (m_file.empty()) {
    return;
  }
  std::ifstream in(m_file, std::ios::binary);
  if (!in) {
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto read = shellkit::parse_json_bounded(text.str());
  if (!read.is_object()) {
    return;  // damaged: the defaults, and the next save writes a good file
  }
  m_kept = std::move(read);
  // A value of another type is ignored here but stays in m_kept until the choice is next changed.
  if (const auto it = m_kept.find(sounds_key); it != m_kept.end() && it->is_boolean()) {
    m_notification_sounds = it->get<bool>();
  }
  if (const auto it = m_kept.find(spelling_key); it != m_kept.end()) {
    std::vector<std::string> names;
    // The check collects names as it goes and stops at the first value that is not a string; the
    // partial list is then dropped. An empty array passes and gives an empty list, which differs
    // from no value at all.
    const bool names_only = it->is_array() && std::ranges::all_of(*it, [&](const nlohmann::json& name) {
                              if (!name.is_string()) {
                                return false;
                              }
                              names.push_back(name.get<std::string>());
                              return true;
                            });
    if (names_only) {
      m_spelling_languages = std::move(names);
    } else {
      m_spelling_problem = m_file.string() + ": " + spelling_key + " is not a list of dictionary names";
    }
  }
}

shellkit::Status Preferences::set_spelling_languages(std::vector<std::string> dictionaries) {
  // Copied before the move on the next line empties the argument.
  m_kept[spelling_key] = dictionaries;
  m_spelling_languages = std::move(dictionaries);
  m_spelling_problem.clear();
  return save();
}

shellkit::Status Preferences::set_notification_sounds(bool on) {
  // Choosing the current value again neither writes the file nor calls the listeners.
  if (on == m_notification_sounds) {
    return {};
  }
  m_notification_sounds = on;
  m_kept[sounds_key] = on;
  // The result is held back until the listeners have run, so a failed write does not keep the new
  // value from them.
  auto saved = save();
  // Adding to the vector during the loop could invalidate its iterators. A listener added
  // meanwhile is first called at the next change.
  const auto listeners = m_sound_listeners;  // a listener may add another
  for (const auto& listener : listeners) {
    listener(on);
  }
  return saved;
}

void Preferences::on_notification_sounds_changed(std::function<void(bool)> listener) {
  m_sound_listeners.push_back(std::move(listener));
}

shellkit::Status Preferences::save() {
  // Without a file the choice is held in memory alone, and that is reported as success.
  if (m_file.empty()) {
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directories(m_file.parent_path(), ec);
  return shellkit::write_file_atomically(m_file, m_kept.dump(2) + "\n");
}

}  // namespace kestrune
