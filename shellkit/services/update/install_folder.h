#pragma once
// The self-contained install folder that the updater replaces as a whole:
//
//   <folder>/install-folder.json   {"identifier": "<bundle identifier>", "version": "...", ...}
//   <folder>/bin/<executable>      the program
//   <folder>/...                   whatever else the program carries beside it
//
// The marker file says that the folder is such an installation, and whose;
// without it no folder is ever replaced (an executable in /usr/bin or
// /usr/local/bin is not one).

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shellkit::services::update {

inline constexpr std::string_view install_marker_file = "install-folder.json";

// The folder that holds `executable` as bin/<executable_name>; an error when
// the executable does not sit there.
std::expected<std::filesystem::path, std::string> install_folder_of(const std::filesystem::path& executable,
                                                                    std::string_view executable_name);

// What a folder's marker says about it.
struct InstallMarker {
  std::string version;  // the installed version as the marker names it; empty when it names none
};

// Whether `folder` holds a marker that names `identifier`; what it says.
std::expected<InstallMarker, std::string> check_install_marker(const std::filesystem::path& folder,
                                                               std::string_view identifier);

// Whether the updater may replace `folder` without anyone's help: it is an
// installation of `identifier`, the package `package_name` of the system's
// package manager (its file lists in `package_database`) does not own its
// program, and the user may write the folder and its parent. Returns the
// folder's canonical path.
std::expected<std::filesystem::path, std::string> check_replaceable(
    const std::filesystem::path& folder, std::string_view executable_name, std::string_view identifier,
    std::string_view package_name, const std::filesystem::path& package_database = "/var/lib/dpkg/info");

}  // namespace shellkit::services::update
