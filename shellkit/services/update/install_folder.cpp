/*
 * Decides whether a folder is an installation that may be replaced as a whole. One path runs from
 * a program's location up to the folder holding it. The other starts at a folder, resolves it to
 * its real path, and requires a marker naming the right application, a program outside the dpkg
 * file lists and write access to the folder and its parent. The marker check also stands alone, so
 * a folder not yet installed can pass through it. Refusals come back as text that names the path.
 */
#include "shellkit/services/update/install_folder.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "shellkit/support/json_strict.h"

namespace shellkit::services::update {

namespace fs = std::filesystem;

namespace {

// Nothing in the marker needs more.
constexpr std::size_t max_marker_bytes = 64 * 1024;

// Whether the dpkg database lists `file` among the files of `package_name`.
bool owned_by_package_manager(const fs::path& file, std::string_view package_name, const fs::path& database) {
  std::error_code ec;
  // A database folder that cannot be opened gives an empty range, so on a system without dpkg no
  // file counts as owned.
  for (const auto& entry : fs::directory_iterator(database, ec)) {
    const std::string name = entry.path().filename().string();
    // <package>.list, or <package>:<architecture>.list for a multi-arch package.
    const bool ours = name == std::string(package_name) + ".list" ||
                      (name.starts_with(std::string(package_name) + ":") && name.ends_with(".list"));
    if (!ours) {
      continue;
    }
    std::ifstream list(entry.path());
    std::string line;
    while (std::getline(list, line)) {
      if (line == file.string()) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::expected<fs::path, std::string> install_folder_of(const fs::path& executable, std::string_view executable_name) {
  const fs::path bin = executable.parent_path();
  // /opt/app/bin/app with the name "app" gives /opt/app. A relative bin/app is refused, because
  // "bin" alone has no parent to return.
  if (executable.filename() != executable_name || bin.filename() != "bin" || !bin.has_parent_path()) {
    return std::unexpected(executable.string() + " is not bin/" + std::string(executable_name) +
                           " of an install folder");
  }
  return bin.parent_path();
}

std::expected<InstallMarker, std::string> check_install_marker(const fs::path& folder, std::string_view identifier) {
  const fs::path marker = folder / install_marker_file;
  std::error_code ec;
  // The status is that of the entry itself, so a marker that is a symbolic link is refused even
  // when its target is a regular file.
  const auto status = fs::symlink_status(marker, ec);
  if (ec || !fs::is_regular_file(status)) {
    return std::unexpected(folder.string() + " has no " + std::string(install_marker_file));
  }
  std::ifstream in(marker, std::ios::binary);
  std::string text;
  // One byte above the limit is asked for, so a file that is too long shows itself as 65537 bytes
  // read and is refused instead of being parsed cut short.
  text.resize(max_marker_bytes + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  const auto document = text.size() <= max_marker_bytes ? parse_json_unique_keys(text) : std::nullopt;
  if (!document || !document->is_object() || !document->contains("identifier") ||
      !(*document)["identifier"].is_string()) {
    return std::unexpected(marker.string() + " is not an install marker");
  }
  if ((*document)["identifier"].get<std::string>() != identifier) {
    return std::unexpected(marker.string() + " names another application");
  }
  InstallMarker found;
  if (const auto version = document->find("version"); version != document->end() && version->is_string()) {
    found.version = version->get<std::string>();
  }
  return found;
}

std::expected<fs::path, std::string> check_replaceable(const fs::path& folder, std::string_view executable_name,
                                                       std::string_view identifier, std::string_view package_name,
                                                       const fs::path& package_database) {
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec || !fs::is_directory(real, ec)) {
    return std::unexpected(folder.string() + " is not a folder");
  }
  if (auto marked = check_install_marker(real, identifier); !marked) {
    return std::unexpected(marked.error());
  }
  const fs::path executable = real / "bin" / executable_name;
  // The lists are compared as text, so the program is looked up under its resolved path and under
  // the path as given; with a symbolic link on the way, the two differ.
  if (owned_by_package_manager(executable, package_name, package_database) ||
      owned_by_package_manager(folder / "bin" / executable_name, package_name, package_database)) {
    return std::unexpected(executable.string() + " belongs to the system's package manager");
  }
  // Replacing means making a folder beside this one and renaming both.
  if (::access(real.c_str(), W_OK) != 0 || !real.has_parent_path() || ::access(real.parent_path().c_str(), W_OK) != 0) {
    return std::unexpected("the user may not write " + real.string() + " or the folder that holds it");
  }
  return real;
}

}  // namespace shellkit::services::update
