#pragma once
// Installs an update package: a gzip-compressed tar whose one top folder is
// the new install folder. It is unpacked into a new folder beside the
// installation, checked, and then takes the installation's place in one
// rename; until that rename nothing of the installation changes, and on any
// failure it stays exactly as it was.
//
// Unpacking refuses, before writing them, entries with an absolute path, a
// ".." step or a path outside the top folder, links whose target reads as
// leading out of it, hard links, device files, FIFOs and sockets, and
// packages that unpack to more than the limits allow. libarchive's
// secure-extraction checks stay on beneath that (no ".." and no writing
// through a symbolic link). Once unpacked, every link is resolved through
// the links the package made (in whatever order it made them) and must end
// inside the new folder; and the package's marker must name exactly the
// version it was offered as, newer than the running one, so that a server
// cannot hand out an older signed release under a newer number.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shellkit/services/update/install_failure.h"
#include "shellkit/services/update/semver.h"

namespace shellkit::services::update {

struct InstallTarget {
  std::filesystem::path folder;  // the installation, a canonical path
  std::string package_folder;    // the package's top folder, e.g. "kestrune-desktop"
  std::string executable_name;   // the program the package must hold as bin/<name>
  std::string identifier;        // what the package's install marker must name
  SemVer version;                // the version the package was offered as: its marker must name it
  SemVer running_version;        // the package must be newer than this
  std::uint64_t max_unpacked_bytes = std::uint64_t{2} << 30;
  std::uint64_t max_entries = 100000;
};

// Before unpacking, the package's files (each rounded up to whole blocks)
// must fit in the space the file system beside the installation has free;
// a write that finds the disk full fails as a want of space as well.
// Threading: any thread; the caller keeps two installs of one folder apart.
std::expected<void, InstallFailure> install_package(std::string_view package, const InstallTarget& target);

// The path of an entry inside the package's top folder, normalised ("."
// steps and repeated "/" dropped), or an error when it is absolute, has a
// ".." step or lies outside `package_folder`.
std::expected<std::string, std::string> package_entry_path(std::string_view name, std::string_view package_folder);

// Whether a symbolic link at `entry_path` (normalised) to `target` stays
// inside the package's top folder.
bool link_stays_inside(std::string_view entry_path, std::string_view target);

}  // namespace shellkit::services::update
