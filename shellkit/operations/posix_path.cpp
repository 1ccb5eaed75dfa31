/*
 * Rewrites POSIX paths purely as text and finds the desktop's known folders. normalize and resolve
 * both run on normalize_segments, join goes through normalize, and basename and extname share
 * last_component. None of these looks at the disk, so "link/.." cancels out even where link is a
 * symbolic link. known_folder gets its variables through an Environment function, so a caller can
 * supply its own set, and it reads user-dirs.dirs only when no absolute variable names a user
 * folder.
 */
#include "shellkit/operations/posix_path.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace shellkit::operations::path {

namespace {

// The segments of p with "." and empty ones dropped and ".." applied; a
// ".." that would climb above the start is kept when above_root is allowed.
std::string normalize_segments(std::string_view p, bool allow_above_root) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    // After the last segment find gives npos, which min turns into p.size(); i then becomes
    // p.size() + 1 and ends the loop. An empty p makes one pass and adds nothing.
    const std::size_t slash = std::min(p.find('/', i), p.size());
    const std::string_view segment = p.substr(i, slash - i);
    i = slash + 1;
    if (segment.empty() || segment == ".") {
      continue;
    }
    if (segment == "..") {
      // A kept ".." must not be cancelled by the next one. "a/../../b" gives "../b" when
      // above_root is allowed; otherwise the surplus ".." is dropped and the result is "b".
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (allow_above_root) {
        out.push_back(segment);
      }
      continue;
    }
    out.push_back(segment);
  }
  std::string joined;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k > 0) {
      joined += '/';
    }
    joined += out[k];
  }
  return joined;
}

// The last component without trailing slashes, and where it starts.
std::string_view last_component(std::string_view p) {
  std::size_t end = p.size();
  while (end > 0 && p[end - 1] == '/') {
    --end;
  }
  const std::size_t slash = p.rfind('/', end == 0 ? 0 : end - 1);
  // For "/a/b//" end is 4 and slash is 2, giving "b". When p is empty or all slashes, end is 0 and
  // start must be 0 too, or end - start would wrap around.
  const std::size_t start = (slash == std::string_view::npos || end == 0) ? 0 : slash + 1;
  return p.substr(start, end - start);
}

}  // namespace

std::string basename(std::string_view p, std::string_view ext) {
  std::string_view base = last_component(p);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) {
    base.remove_suffix(ext.size());
  }
  return std::string(base);
}

std::string dirname(std::string_view p) {
  if (p.empty()) {
    return ".";
  }
  const bool rooted = p.front() == '/';
  // Back over the last component (and the slashes after it) to the slash
  // before it.
  std::size_t end = std::string_view::npos;
  bool past_component = false;
  // Index 0 is left to rooted: "/a" finds no end and gives "/". "/a/b/" skips the final slash,
  // passes "b" and cuts at 2, giving "/a".
  for (std::size_t i = p.size() - 1; i >= 1; --i) {
    if (p[i] == '/') {
      if (past_component) {
        end = i;
        break;
      }
    } else {
      past_component = true;
    }
  }
  if (end == std::string_view::npos) {
    return rooted ? "/" : ".";
  }
  // Reached when the path opens with two slashes, as in "//a"; cutting at 1 would leave a single
  // "/".
  if (rooted && end == 1) {
    return "//";
  }
  return std::string(p.substr(0, end));
}

std::string extname(std::string_view p) {
  const std::string_view base = last_component(p);
  if (base == "..") {
    return "";
  }
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return "";
  }
  return std::string(base.substr(dot));
}

bool is_absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

std::string normalize(std::string_view p) {
  if (p.empty()) {
    return ".";
  }
  const bool rooted = p.front() == '/';
  const bool trailing = p.back() == '/';
  std::string out = normalize_segments(p, !rooted);
  if (out.empty()) {
    if (rooted) {
      return "/";
    }
    // A relative path can cancel out entirely: "a/.." gives "." and "a/../" gives "./".
    return trailing ? "./" : ".";
  }
  if (trailing) {
    out += '/';
  }
  return rooted ? "/" + out : out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) {
      continue;
    }
    if (!joined.empty()) {
      joined += '/';
    }
    joined += part;
  }
  return joined.empty() ? "." : normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view cwd) {
  std::string resolved;
  bool rooted = false;
  // Walks backwards with i one above the part's index, and i == 0 stands for cwd. For {"/a", "b"}
  // it builds "b/", then "/a/b/", and stops there without using cwd.
  for (std::size_t i = parts.size() + 1; i-- > 0 && !rooted;) {
    const std::string_view part = i > 0 ? std::string_view(parts[i - 1]) : cwd;
    if (part.empty()) {
      continue;
    }
    resolved = std::string(part) + "/" + resolved;
    rooted = part.front() == '/';
  }
  // The slash added after each part does no harm, since normalize_segments drops empty segments.
  // If cwd is relative or empty the result can stay relative.
  std::string out = normalize_segments(resolved, !rooted);
  if (rooted) {
    return "/" + out;
  }
  return out.empty() ? "." : out;
}

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise. The value is copied
    // out because a later change to the environment may invalidate the pointer.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
}

namespace {

// An absolute path from the environment, else nothing.
std::optional<std::string> absolute_env(const Environment& env, std::string_view name) {
  auto value = env(name);
  // An empty or relative value counts as unset, so callers move on to their fallback.
  return value && is_absolute(*value) ? value : std::nullopt;
}

// The entry of user-dirs.dirs: KEY="$HOME/Folder" or KEY="/abs/path".
std::optional<std::string> user_dirs_entry(const std::string& file, std::string_view key, const std::string& home) {
  std::ifstream in(file);
  std::string line;
  std::optional<std::string> found;
  while (std::getline(in, line)) {
    // The length test comes before the indexing and asks for both quotes. Without it KEY=" would
    // pass with one quote as both ends, and the length taken below would wrap around.
    if (!line.starts_with(key) || line.size() < key.size() + 3 || line[key.size()] != '=' ||
        line[key.size() + 1] != '"' || line.back() != '"') {
      continue;
    }
    // For XDG_MUSIC_DIR="$HOME/Music" the line has 27 characters and the key 13, so 11 are taken
    // from position 15.
    std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    if (value.starts_with("$HOME")) {
      value = home + value.substr(5);
    }
    // A rejected value leaves an earlier match in place. A file that cannot be opened yields no
    // lines and so no entry.
    if (is_absolute(value) && value.find('"') == std::string::npos) {
      found = normalize(value);  // the last entry wins, as for a shell reading the file
    }
  }
  return found;
}

}  // namespace

Result<std::string> known_folder(std::string_view name, std::string_view identifier, const Environment& env) {
  const auto home = absolute_env(env, "HOME");
  // Home is required only when the variable gives no absolute path, so a base folder can be found
  // without HOME.
  const auto under_home = [&](std::string_view variable, std::string_view fallback) -> Result<std::string> {
    if (auto value = absolute_env(env, variable)) {
      return normalize(*value);
    }
    if (!home) {
      return std::unexpected("no home folder");
    }
    return join(std::vector<std::string>{*home, std::string(fallback)});
  };
  if (name == "home") {
    if (!home) {
      return std::unexpected("no home folder");
    }
    return normalize(*home);
  }
  if (name == "config" || name == "appConfig") {
    auto base = under_home("XDG_CONFIG_HOME", ".config");
    // A failed base is returned as it is, so the app folder reports the same error as the plain
    // one.
    return !base || name == "config" ? base : join(std::vector<std::string>{*base, std::string(identifier)});
  }
  if (name == "data" || name == "appData") {
    auto base = under_home("XDG_DATA_HOME", ".local/share");
    return !base || name == "data" ? base : join(std::vector<std::string>{*base, std::string(identifier)});
  }
  if (name == "cache" || name == "appCache") {
    auto base = under_home("XDG_CACHE_HOME", ".cache");
    return !base || name == "cache" ? base : join(std::vector<std::string>{*base, std::string(identifier)});
  }
  if (name == "runtime") {
    if (auto value = absolute_env(env, "XDG_RUNTIME_DIR")) {
      return normalize(*value);
    }
    return std::unexpected("no runtime folder");
  }
  if (name == "temp") {
    return normalize(absolute_env(env, "TMPDIR").value_or("/tmp"));
  }
  struct UserDir {
    std::string_view name;
    std::string_view key;
    std::string_view fallback;
  };
  static constexpr UserDir user_dirs[] = {
      {"desktop", "XDG_DESKTOP_DIR", "Desktop"},
      {"documents", "XDG_DOCUMENTS_DIR", "Documents"},
      {"downloads", "XDG_DOWNLOAD_DIR", "Downloads"},
      {"pictures", "XDG_PICTURES_DIR", "Pictures"},
      {"music", "XDG_MUSIC_DIR", "Music"},
      {"videos", "XDG_VIDEOS_DIR", "Videos"},
  };
  for (const auto& dir : user_dirs) {
    if (dir.name != name) {
      continue;
    }
    if (auto value = absolute_env(env, dir.key)) {
      return normalize(*value);
    }
    if (!home) {
      return std::unexpected("no home folder");
    }
    // The file is looked up in the config folder, so XDG_CONFIG_HOME moves it too. Home is known
    // by now, which both "$HOME" entries and the fallback need.
    auto config = under_home("XDG_CONFIG_HOME", ".config");
    if (config) {
      if (auto entry = user_dirs_entry(*config + "/user-dirs.dirs", dir.key, *home)) {
        return *entry;
      }
    }
    return join(std::vector<std::string>{*home, std::string(dir.fallback)});
  }
  return std::unexpected("unknown folder: " + std::string(name));
}

}  // namespace shellkit::operations::path
