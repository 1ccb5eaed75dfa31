/*
 * Makes folders and files that are private to one user, and turns each failure into a text with
 * the path and the system's reason. One way of making a folder works on its whole path, sets the
 * mode of the last part and tries a real write. The other walks down from a root through open
 * folder descriptors, so each part is looked up inside the folder just checked and not through the
 * full path again. UniqueFd holds the descriptors, so an early return closes them too.
 */
#include "shellkit/support/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "shellkit/support/unique_fd.h"

namespace shellkit {

namespace {

constexpr mode_t owner_only_folder = 0700;
constexpr mode_t owner_only_file = 0600;

// The error number is passed in, so a caller can save it before a cleanup call changes errno.
std::string failure(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " " + path.string() + ": " + std::strerror(error);
}

}  // namespace

Status make_private_folder(const std::filesystem::path& folder) {
  if (folder.empty() || !folder.is_absolute()) {
    return std::unexpected("not an absolute folder: " + folder.string());
  }
  // Each missing part, from the top down, made owner-only as it is made.
  std::filesystem::path part;
  for (const auto& name : folder) {
    part /= name;
    // EEXIST accepts whatever holds the name, and the checks after the loop judge the last part.
    // For /a/b the loop tries /, /a and /a/b; parents that exist keep their modes.
    if (::mkdir(part.c_str(), owner_only_folder) != 0 && errno != EEXIST) {
      return std::unexpected(failure("cannot create", part, errno));
    }
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    return std::unexpected(failure("cannot read", folder, errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return std::unexpected("not a folder: " + folder.string());
  }
  // The mask covers the setuid, setgid and sticky bits too, so a folder with mode 02700 is also
  // set back to 0700.
  if ((info.st_mode & 07777) != owner_only_folder && ::chmod(folder.c_str(), owner_only_folder) != 0) {
    return std::unexpected(failure("cannot make owner-only", folder, errno));
  }
  // Creating a file can succeed where writing to it cannot (a full disk).
  std::string probe = (folder / ".write-probe-XXXXXX").string();
  // mkstemp writes the chosen name over the X's in probe, which is the name unlink needs later.
  support::UniqueFd written(::mkstemp(probe.data()));
  if (!written) {
    return std::unexpected(failure("cannot write in", folder, errno));
  }
  const std::string bytes(4096, '\0');
  // A short write counts as a failure, and fsync brings out errors that a buffered write has not
  // reported yet.
  const bool wrote = ::write(written.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                     ::fsync(written.get()) == 0;
  // Saved before unlink, which may set errno itself.
  const int error = errno;
  ::unlink(probe.c_str());
  if (!wrote) {
    return std::unexpected(failure("cannot write in", folder, error));
  }
  return {};
}

Status make_private_file(const std::filesystem::path& file) {
  // An existing file keeps its contents, since O_TRUNC is not given. The later checks use the
  // descriptor, so they concern the file that was opened even if its name is given to another.
  support::UniqueFd opened(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, owner_only_file));
  if (!opened) {
    return std::unexpected(failure("cannot open", file, errno));
  }
  struct stat info {};
  if (::fstat(opened.get(), &info) != 0) {
    return std::unexpected(failure("cannot read", file, errno));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected("not a file: " + file.string());
  }
  // The mode passed to open counts only for a file it creates, so an existing one is corrected
  // here.
  if ((info.st_mode & 07777) != owner_only_file && ::fchmod(opened.get(), owner_only_file) != 0) {
    return std::unexpected(failure("cannot make owner-only", file, errno));
  }
  return {};
}

namespace {

// A normalized "/a/b/" has an empty last part that would spoil a comparison part by part, so it
// becomes "/a/b". The root "/" has no file name either and stays as it is.
std::filesystem::path without_trailing_slash(const std::filesystem::path& path) {
  const auto normal = path.lexically_normal();
  return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

// The folder name in the folder open at parent, made owner-only when
// missing, opened without following a link; -1 with errno when it cannot
// be used.
int open_part(int parent, const std::string& name, const std::filesystem::path& shown, std::string& why) {
  // A name already taken is no error yet: the checks below decide whether it can be used.
  if (::mkdirat(parent, name.c_str(), owner_only_folder) != 0 && errno != EEXIST) {
    why = failure("cannot create", shown, errno);
    return -1;
  }
  struct stat seen {};
  if (::fstatat(parent, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    why = failure("cannot read", shown, errno);
    return -1;
  }
  if (!S_ISDIR(seen.st_mode) || seen.st_uid != ::getuid()) {
    why = "not a folder of the user's own: " + shown.string();
    return -1;
  }
  support::UniqueFd opened(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  // The name could come to mean another folder between the look and the open. Device and inode
  // together identify a folder, so a difference in either one refuses it.
  if (!opened || ::fstat(opened.get(), &info) != 0 || info.st_dev != seen.st_dev || info.st_ino != seen.st_ino) {
    why = "the folder changed while it was opened: " + shown.string();
    return -1;
  }
  // Without release, the destructor would close the descriptor being returned.
  return opened.release();
}

}  // namespace

bool lies_under(const std::filesystem::path& root, const std::filesystem::path& folder) {
  if (!root.is_absolute() || !folder.is_absolute()) {
    return false;
  }
  const auto base = without_trailing_slash(root);
  const auto inner = without_trailing_slash(folder);
  auto b = base.begin();
  auto i = inner.begin();
  for (; b != base.end(); ++b, ++i) {
    // Whole parts are compared, not characters: /data/apple is not under /data/app.
    if (i == inner.end() || *b != *i) {
      return false;
    }
  }
  return true;
}

Status make_folder_under(const std::filesystem::path& root, const std::filesystem::path& folder) {
  if (!lies_under(root, folder)) {
    return std::unexpected("not in " + root.string() + ": " + folder.string());
  }
  const auto base = without_trailing_slash(root);
  const auto inner = without_trailing_slash(folder);
  support::UniqueFd at(::open(base.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at) {
    return std::unexpected(failure("cannot open", base.parent_path(), errno));
  }
  std::filesystem::path shown = base;
  std::string why;
  // open_part runs with the parent still open; reset then closes the parent and keeps the child. A
  // failure leaves at empty and the reason in why.
  at.reset(open_part(at.get(), base.filename().string(), shown, why));
  for (const auto& name : inner.lexically_relative(base)) {
    if (!at) {
      break;
    }
    // When folder is root itself the relative path is ".", and root has already been opened above.
    if (name == ".") {
      continue;
    }
    shown /= name;
    at.reset(open_part(at.get(), name.string(), shown, why));
  }
  if (!at) {
    return std::unexpected(why);
  }
  return {};
}

}  // namespace shellkit
