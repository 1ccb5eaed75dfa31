#include "src/desktop/preferences.h"

#include <fstream>
#include <sstream>

#include "shellkit/support/file_write.h"

namespace kestrune {

namespace {

constexpr char file_name[] = "preferences.json";
constexpr char sounds_key[] = "notificationSounds";

}  // namespace

void Preferences::load(const std::filesystem::path& config_dir) {
  m_file = config_dir.empty() ? std::filesystem::path() : config_dir / file_name;
  m_kept = nlohmann::json::object();
  if (m_file.empty()) {
    return;
  }
  std::ifstream in(m_file, std::ios::binary);
  if (!in) {
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto read = nlohmann::json::parse(text.str(), nullptr, false);
  if (!read.is_object()) {
    return;  // damaged: the defaults, and the next save writes a good file
  }
  m_kept = std::move(read);
  if (const auto it = m_kept.find(sounds_key); it != m_kept.end() && it->is_boolean()) {
    m_notification_sounds = it->get<bool>();
  }
}

shellkit::Status Preferences::set_notification_sounds(bool on) {
  if (on == m_notification_sounds) {
    return {};
  }
  m_notification_sounds = on;
  m_kept[sounds_key] = on;
  auto saved = save();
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
  if (m_file.empty()) {
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directories(m_file.parent_path(), ec);
  return shellkit::write_file_atomically(m_file, m_kept.dump(2) + "\n");
}

}  // namespace kestrune
