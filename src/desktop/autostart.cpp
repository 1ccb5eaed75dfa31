/*
 * Reads, writes and removes the desktop entry that starts the shell at login. read_autostart() is
 * the gate for both changes: enable_autostart() and disable_autostart() ask it first and touch an
 * existing file only when it carries the marker. The entry text comes from autostart_entry(),
 * whose marker and switches are lines that read_autostart() recognises, so a written entry reads
 * back as present, ours and enabled.
 */
#include "src/desktop/autostart.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string_view>

#include "shellkit/support/file_write.h"

namespace kestrune {

namespace {

constexpr char entry_name[] = "com.kestrune.desktop.desktop";

// An Exec argument quoted as desktop entries quote them: plain when
// it holds no reserved character, else in double quotes with ", `, $ and
// backslash escaped; then the string's own escape of \ and the field code's %.
std::string exec_argument(const std::string& text) {
  constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-,:@=";
  std::string quoted;
  if (text.find_first_not_of(plain) == std::string::npos) {
    quoted = text;
  } else {
    // The second pass must run over the quoted text, since the backslashes added here need
    // doubling too: /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b". A percent sign is not in
    // the plain set, so /opt/50% ends as "/opt/50%%".
    quoted = "\"";
    for (const char c : text) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') {
        quoted += '\\';
      }
      quoted += c;
    }
    quoted += '"';
  }
  std::string escaped;
  for (const char c : quoted) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '%') {
      escaped += "%%";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Also drops the carriage return of a CRLF line. The result is a view into the caller's line and
// lasts only until that line changes.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    line.remove_prefix(1);
  }
  return line;
}

}  // namespace

std::filesystem::path autostart_file(const std::filesystem::path& config_root) {
  // An empty root must stay empty: joined with the rest it would give a path relative to the
  // working directory.
  return config_root.empty() ? std::filesystem::path() : config_root / "autostart" / entry_name;
}

AutostartState read_autostart(const std::filesystem::path& file) {
  AutostartState state;
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link is reported as present but not ours, even
  // when it points to an entry of ours.
  if (file.empty() || ::lstat(file.c_str(), &info) != 0) {
    return state;
  }
  state.present = true;
  if (!S_ISREG(info.st_mode)) {
    return state;  // a link or a folder is nobody's entry of ours
  }
  // A file that cannot be opened yields no lines and stays present but not ours, so both changes
  // refuse it.
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::string group;
  bool entry = false;
  bool disabled = false;
  while (std::getline(in, line)) {
    const auto text = trimmed(line);
    if (text.empty() || text.front() == '#') {
      continue;
    }
    if (text.front() == '[') {
      group = std::string(text);
      entry = entry || group == "[Desktop Entry]";
      continue;
    }
    // Keys of other groups are skipped: a Hidden=true in another group does not switch the entry
    // off.
    if (group != "[Desktop Entry]") {
      continue;
    }
    if (text == autostart_marker) {
      state.ours = true;
    } else if (text == "Hidden=true" || text == "X-GNOME-Autostart-enabled=false") {
      disabled = true;
    }
  }
  // Independent of ours: another program's entry under this name can be enabled too.
  state.enabled = entry && !disabled;
  return state;
}

std::string autostart_entry(const std::filesystem::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Kestrune\n"
         "Comment=Starts Kestrune at login, in the tray\n"
         "Exec=" +
         exec_argument(program.string()) +
         " --hidden\n"
         "Icon=com.kestrune.desktop\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n" +
         std::string(autostart_marker) + "\n";
}

shellkit::Status enable_autostart(const std::filesystem::path& file, const std::filesystem::path& program) {
  if (file.empty()) {
    return std::unexpected("there is no configuration folder to start Kestrune from at login");
  }
  if (program.empty()) {
    return std::unexpected("the program's own file cannot be found");
  }
  const auto state = read_autostart(file);
  // An entry of ours is written again even when already enabled, which renews the program path and
  // clears a switched-off state.
  if (state.present && !state.ours) {
    return std::unexpected(file.string() + " is not Kestrune's own entry; it was left as it is");
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    return std::unexpected("cannot make " + file.parent_path().string() + ": " + ec.message());
  }
  return shellkit::write_file_atomically(file, autostart_entry(program));
}

shellkit::Status disable_autostart(const std::filesystem::path& file) {
  const auto state = read_autostart(file);
  if (!state.present) {
    return {};
  }
  if (!state.ours) {
    return std::unexpected(file.string() + " is not Kestrune's own entry; it was left as it is");
  }
  std::error_code ec;
  // remove() returns false without an error when the file has vanished since the check; that
  // counts as success.
  if (!std::filesystem::remove(file, ec) && ec) {
    return std::unexpected("cannot remove " + file.string() + ": " + ec.message());
  }
  return {};
}

std::filesystem::path running_program() {
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : program;
}

}  // namespace kestrune
