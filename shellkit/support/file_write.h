#pragma once
// Writing a small file whole: a reader sees the old file or the new one,
// never half of either.

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "shellkit/support/result.h"

namespace shellkit {

// Writes text to a new file beside path (with mode, owner-only by default),
// flushes it to disk and renames it over path. A symbolic link at path is
// replaced, never followed. The error names the file and the reason.
Status write_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t mode = 0600);

}  // namespace shellkit
