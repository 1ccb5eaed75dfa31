#pragma once
// Folders and files that hold what only the user may read: the web engine's
// website data (cookies, storage) and caches.

#include <filesystem>

#include "shellkit/support/result.h"

namespace shellkit {

// Makes the folder, and any missing parent, owner-only (0700); an existing
// folder is made owner-only too. Then checks that the owner can write in it
// (a few bytes are written and removed: a read-only or full file system
// fails). The error says what went wrong, with the path.
Status make_private_folder(const std::filesystem::path& folder);

// Makes folder, which must be root or a folder below it, from root down,
// one owner-only (0700) part at a time; root's parent is never made. Every
// part found is looked at with lstat, never followed: it must be a folder
// of the user's own (an existing one keeps its modes). Nothing is made when
// folder is not under root.
Status make_folder_under(const std::filesystem::path& root, const std::filesystem::path& folder);

// Whether folder lies lexically in root or is root (both absolute; "." and
// ".." resolved first).
bool lies_under(const std::filesystem::path& root, const std::filesystem::path& folder);

// Creates the file empty and owner-only (0600) when it is missing, and makes
// an existing one owner-only. A symbolic link is refused, not followed.
Status make_private_file(const std::filesystem::path& file);

}  // namespace shellkit
