/*
 * Claims a name by creating an empty file, then settles it either by renaming the partial file
 * over it or by removing what is left. File steps after the folder is opened go through its
 * descriptor, so they keep to that folder even if its path later leads elsewhere. Once m_settled
 * is set, later calls to complete or discard change nothing on disk, and that includes the
 * destructor's.
 */
#include "shellkit/downloads/download_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shellkit/downloads/download_name.h"

namespace shellkit {

namespace {

constexpr unsigned alternatives = 1000;
constexpr const char* partial_suffix = ".part";

bool exists_at(int folder_fd, const std::string& name) {
  struct stat info {};
  // Only ENOENT counts as free, so a name that cannot be examined is passed over. A dangling
  // symbolic link counts as taken because it is not followed.
  return ::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

}  // namespace

std::expected<std::unique_ptr<DownloadFile>, std::string> DownloadFile::reserve(const std::filesystem::path& folder,
                                                                                std::string_view suggested_name) {
  std::error_code error;
  if (folder.empty() || !folder.is_absolute()) {
    return std::unexpected("download_folder");
  }
  // The error is not read, because the open below decides whether there is a usable folder.
  std::filesystem::create_directories(folder, error);
  support::UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) {
    return std::unexpected("download_folder");
  }
  const std::string base = safe_download_name(suggested_name);
  for (unsigned n = 0; n < alternatives; ++n) {
    const std::string name = n == 0 ? base : numbered_download_name(base, n);
    // Both names must be free: if "a.pdf.part" exists, "a.pdf" is skipped even when nobody uses
    // it. Checking before the claim leaves no empty file to take back.
    if (exists_at(folder_fd.get(), name + partial_suffix)) {
      continue;
    }
    // O_EXCL makes the test and the creation one step, so a name taken meanwhile gives EEXIST and
    // the loop moves on. The descriptor closes on return; only the file's identity is kept.
    const support::UniqueFd file(
        ::openat(folder_fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) {
      if (errno == EEXIST) {
        continue;
      }
      return std::unexpected("download_create");
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
      ::unlinkat(folder_fd.get(), name.c_str(), 0);
      return std::unexpected("download_create");
    }
    return std::unique_ptr<DownloadFile>(
        new DownloadFile(folder, std::move(folder_fd), name, info.st_dev, info.st_ino));
  }
  return std::unexpected("download_name");
}

// m_partial is built from m_name, so m_name must stay declared before it in the class.
DownloadFile::DownloadFile(std::filesystem::path folder, support::UniqueFd folder_fd, std::string name, dev_t device,
                           ino_t inode)
    : m_folder(std::move(folder)),
      m_folder_fd(std::move(folder_fd)),
      m_name(std::move(name)),
      m_partial(m_name + partial_suffix),
      m_device(device),
      m_inode(inode) {}

DownloadFile::~DownloadFile() { discard(); }

std::expected<std::filesystem::path, std::string> DownloadFile::complete() {
  if (m_settled) {
    return std::unexpected("download_incomplete");
  }
  // The check refuses a symbolic link or a folder under the partial name. The rename stays within
  // one folder and replaces the empty claimed file in a single step.
  struct stat info {};
  // The engine may have put its finished file in place of the one it made
  // first (it writes beside it and renames), so the identity is not asked here.
  if (::fstatat(m_folder_fd.get(), m_partial.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      ::renameat(m_folder_fd.get(), m_partial.c_str(), m_folder_fd.get(), m_name.c_str()) != 0) {
    discard();
    return std::unexpected("download_incomplete");
  }
  m_settled = true;
  return final_path();
}

void DownloadFile::partial_created() {
  struct stat info {};
  if (!m_settled && ::fstatat(m_folder_fd.get(), m_partial.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(info.st_mode)) {
    m_partial_identity = std::make_pair(info.st_dev, info.st_ino);
  }
}

void DownloadFile::discard() {
  if (m_settled) {
    return;
  }
  // Set before the removals, so they are tried only once, whether or not they succeed.
  m_settled = true;
  struct stat info {};
  // Without a recorded identity the partial file is left alone. If inode 41 was recorded and the
  // name now belongs to inode 57, that file stays too.
  if (m_partial_identity && ::fstatat(m_folder_fd.get(), m_partial.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(info.st_mode) && info.st_dev == m_partial_identity->first && info.st_ino == m_partial_identity->second) {
    ::unlinkat(m_folder_fd.get(), m_partial.c_str(), 0);
  }
  // The claimed name only while it is still the empty file made for it.
  if (::fstatat(m_folder_fd.get(), m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == m_device &&
      info.st_ino == m_inode && info.st_size == 0) {
    ::unlinkat(m_folder_fd.get(), m_name.c_str(), 0);
  }
}

}  // namespace shellkit
