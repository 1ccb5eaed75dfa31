/*
 * Writes text to a randomly named temporary file in the target's folder, flushes it and renames it
 * over the target. The rename comes last, so a failure at any earlier step leaves the target as it
 * was. Each failure after the file is created also removes it.
 */
#include "shellkit/support/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "shellkit/support/random_hex.h"
#include "shellkit/support/unique_fd.h"

namespace shellkit {

Status write_file_atomically(const std::filesystem::path& path, std::string_view text, mode_t mode) {
  const auto reason = [&](const std::string& what) {
    return std::unexpected("cannot write " + path.string() + ": " + what + ": " + std::strerror(errno));
  };
  const std::filesystem::path temporary = path.string() + "." + random_hex(8) + ".tmp";
  support::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd) {
    return reason("the folder does not take a new file");
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // The message is built before unlink, which could change errno.
      auto failed = reason("writing failed");
      ::unlink(temporary.c_str());
      return failed;
    }
    // write may take less than asked: if 4096 of 10000 bytes went out, the loop goes on with the
    // remaining 5904.
    rest.remove_prefix(std::size_t(written));
  }
  // The mode asked for, whatever the umask took away.
  if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0) {
    auto failed = reason("flushing failed");
    ::unlink(temporary.c_str());
    return failed;
  }
  fd.reset();
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    auto failed = reason("renaming failed");
    ::unlink(temporary.c_str());
    return failed;
  }
  return {};
}

}  // namespace shellkit
