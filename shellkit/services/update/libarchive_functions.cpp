/*
 * Fills one table of libarchive function pointers at run time and hands callers a pointer to it.
 * The table sits behind a function-local static, so the process has a single one, and callers go
 * through its members instead of naming the library's functions directly. A failure comes back as
 * text, and the caller has to give up on the package then, because without the table there is
 * nothing to read it with.
 */
#include "shellkit/services/update/libarchive_functions.h"

#include "shellkit/support/shared_library.h"

namespace shellkit::services::update {

namespace {

// The library's name as the run-time package installs it (the soname).
constexpr char libarchive_soname[] = "libarchive.so.13";

}  // namespace

std::expected<const Libarchive*, std::string> libarchive() {
  // Constructed at the first call; the language makes that safe when several threads arrive
  // together.
  static support::LibraryFunctions<Libarchive> loaded;
  // The function passed here reports by text: an empty string means that the table is complete,
  // anything else is the reason for failure.
  return loaded.get("libarchive", libarchive_soname, [](void* library, Libarchive& f) -> std::string {
    using support::find_function;
    // The chain stops at the first name not found, so a table counts only when all the lookups
    // succeed. Each string must name the very function from which its member takes its type, as
    // the compiler cannot compare the two.
    const bool found = find_function(library, "archive_read_new", f.read_new) &&
                       find_function(library, "archive_read_free", f.read_free) &&
                       find_function(library, "archive_read_support_filter_gzip", f.read_support_filter_gzip) &&
                       find_function(library, "archive_read_support_format_tar", f.read_support_format_tar) &&
                       find_function(library, "archive_read_open_memory", f.read_open_memory) &&
                       find_function(library, "archive_read_next_header", f.read_next_header) &&
                       find_function(library, "archive_read_data_block", f.read_data_block) &&
                       find_function(library, "archive_filter_code", f.filter_code) &&
                       find_function(library, "archive_error_string", f.error_string) &&
                       find_function(library, "archive_write_disk_new", f.write_disk_new) &&
                       find_function(library, "archive_write_disk_set_options", f.write_disk_set_options) &&
                       find_function(library, "archive_write_header", f.write_header) &&
                       find_function(library, "archive_write_data_block", f.write_data_block) &&
                       find_function(library, "archive_write_finish_entry", f.write_finish_entry) &&
                       find_function(library, "archive_write_close", f.write_close) &&
                       find_function(library, "archive_write_free", f.write_free) &&
                       find_function(library, "archive_entry_pathname", f.entry_pathname) &&
                       find_function(library, "archive_entry_copy_pathname", f.entry_copy_pathname) &&
                       find_function(library, "archive_entry_hardlink", f.entry_hardlink) &&
                       find_function(library, "archive_entry_symlink", f.entry_symlink) &&
                       find_function(library, "archive_entry_filetype", f.entry_filetype) &&
                       find_function(library, "archive_entry_size", f.entry_size);
    return found ? "" : "libarchive lacks a function this program uses";
  });
}

}  // namespace shellkit::services::update
