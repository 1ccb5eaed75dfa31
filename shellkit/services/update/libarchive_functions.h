#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <expected>
#include <string>

namespace shellkit::services::update {

// The functions of libarchive that unpacking an update uses. The library is
// opened when an update is first unpacked rather than linked: with the
// libraries it pulls in (nettle, whose constructor probes the CPU, and acl)
// it was mapped and relocated at every start for something most runs never do.
struct Libarchive {
  decltype(&archive_read_new) read_new = nullptr;
  decltype(&archive_read_free) read_free = nullptr;
  decltype(&archive_read_support_filter_gzip) read_support_filter_gzip = nullptr;
  decltype(&archive_read_support_format_tar) read_support_format_tar = nullptr;
  decltype(&archive_read_open_memory) read_open_memory = nullptr;
  decltype(&archive_read_next_header) read_next_header = nullptr;
  decltype(&archive_read_data_block) read_data_block = nullptr;
  decltype(&archive_filter_code) filter_code = nullptr;
  decltype(&archive_error_string) error_string = nullptr;
  decltype(&archive_write_disk_new) write_disk_new = nullptr;
  decltype(&archive_write_disk_set_options) write_disk_set_options = nullptr;
  decltype(&archive_write_header) write_header = nullptr;
  decltype(&archive_write_data_block) write_data_block = nullptr;
  decltype(&archive_write_finish_entry) write_finish_entry = nullptr;
  decltype(&archive_write_close) write_close = nullptr;
  decltype(&archive_write_free) write_free = nullptr;
  decltype(&archive_entry_pathname) entry_pathname = nullptr;
  decltype(&archive_entry_copy_pathname) entry_copy_pathname = nullptr;
  decltype(&archive_entry_hardlink) entry_hardlink = nullptr;
  decltype(&archive_entry_symlink) entry_symlink = nullptr;
  decltype(&archive_entry_filetype) entry_filetype = nullptr;
  decltype(&archive_entry_size) entry_size = nullptr;
};

// Opens libarchive once per process (it stays loaded) and finds its
// functions; the reason when the library or one of them is missing.
std::expected<const Libarchive*, std::string> libarchive();

}  // namespace shellkit::services::update
