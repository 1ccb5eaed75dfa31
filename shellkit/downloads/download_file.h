#pragma once
// One download's place in the download folder.
//
// reserve() claims a name nobody uses by creating it, empty and exclusively
// (never following or replacing what is there), and hands out a partial
// name beside it that does not exist yet: the engine writes the bytes
// there. The writer says when it has made the partial file
// (partial_created), and its device and inode are recorded. complete() moves
// the partial file onto the claimed name (whichever file the writer left
// there at its end); discard() removes both, but only
// what is still ours: the claimed name while it is the empty file made for
// it, the partial name while it is the very file recorded. A file neither
// completed nor discarded is discarded when it goes.
//
// Not thread-safe: one owner at a time.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/support/unique_fd.h"

namespace shellkit {

class DownloadFile {
 public:
  // Error codes: "download_folder" (the folder cannot be made or opened),
  // "download_name" (no free name among the first thousand alternatives),
  // "download_create" (the claim failed otherwise).
  static std::expected<std::unique_ptr<DownloadFile>, std::string> reserve(const std::filesystem::path& folder,
                                                                           std::string_view suggested_name);
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  const std::string& name() const { return m_name; }
  std::filesystem::path final_path() const { return m_folder / m_name; }
  std::filesystem::path partial_path() const { return m_folder / m_partial; }

  // The partial file, a regular file, takes the claimed name. Error code
  // "download_incomplete" when there is no such file (it is discarded then).
  std::expected<std::filesystem::path, std::string> complete();
  void discard();
  // The writer has just made the partial file: records which file it is.
  void partial_created();

 private:
  DownloadFile(std::filesystem::path folder, support::UniqueFd folder_fd, std::string name, dev_t device, ino_t inode);

  std::filesystem::path m_folder;
  support::UniqueFd m_folder_fd;
  std::string m_name;
  std::string m_partial;
  dev_t m_device;
  ino_t m_inode;
  std::optional<std::pair<dev_t, ino_t>> m_partial_identity;
  bool m_settled = false;
};

}  // namespace shellkit
