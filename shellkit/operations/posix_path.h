#pragma once
// POSIX path rules for the page's path operations: POSIX paths, with the results a script
// developer knows from Node's path.posix, and the desktop's known folders.
// Paths are byte strings; only "/" and "." mean anything.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shellkit/support/result.h"

namespace shellkit::operations::path {

// The last component; trailing slashes do not count. A suffix equal to ext
// is removed unless it is the whole component.
std::string basename(std::string_view p, std::string_view ext = {});
// Everything before the last component ("." for none, "/" at the root).
std::string dirname(std::string_view p);
// The last component's extension from its last "." ("" for none, for a
// leading dot alone, for "..").
std::string extname(std::string_view p);
bool is_absolute(std::string_view p);
// Resolves "." and "..", folds repeated slashes, keeps a trailing slash;
// "" becomes ".". ".." above the root stays at the root.
std::string normalize(std::string_view p);
// The non-empty parts joined by "/", normalized; "." when none.
std::string join(std::span<const std::string> parts);
// From the last part back to the first absolute one, prefixed with cwd when
// none is; normalized, without a trailing slash.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);

// Reads an environment variable; nullopt when unset.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
Environment process_environment();

// A known folder by its name: "home", "desktop", "documents", "downloads",
// "pictures", "music", "videos" (the XDG user dirs: $XDG_<NAME>_DIR, then
// user-dirs.dirs, then the usual folder in home), "config", "data", "cache"
// (XDG base dirs), "runtime" ($XDG_RUNTIME_DIR), "temp" ($TMPDIR or /tmp),
// "appConfig", "appData", "appCache" (identifier under config, data, cache).
Result<std::string> known_folder(std::string_view name, std::string_view identifier, const Environment& env);

}  // namespace shellkit::operations::path
