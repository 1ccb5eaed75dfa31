/*
 * Keeps a secret key in a private file and uses it to recognise click targets that were sealed
 * with it. click_key caches what read_or_make_click_key finds or creates for a folder.
 * seal_click_target puts a MAC before the identifier, and open_click_target seals the identifier
 * again and compares, so both need the same key.
 */
#include "src/notifications/click_seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "shellkit/support/libsodium_functions.h"
#include "shellkit/support/private_folder.h"
#include "shellkit/support/unique_fd.h"

namespace kestrune::notifications {

namespace {

using shellkit::support::UniqueFd;

constexpr std::size_t mac_digits = crypto_auth_BYTES * 2;
// auth_keygen fills crypto_auth_KEYBYTES bytes in ClickKey::bytes, so the two sizes must agree.
static_assert(crypto_auth_KEYBYTES == sizeof(ClickKey::bytes));

// Reads errno, so call it before anything else that may change errno.
std::string failure(const char* what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// The key in file when it is one the shell may trust; nullopt otherwise.
std::optional<ClickKey> read_key(const std::filesystem::path& file) {
  // O_NOFOLLOW refuses a symbolic link at the file's own name, and O_NONBLOCK keeps the open from
  // hanging on a FIFO. The checks below use the open descriptor, so they describe the same file
  // that is read.
  UniqueFd opened(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  // The mask 077 covers the group and other bits: mode 0600 gives 0 and passes, 0640 gives 040 and
  // is refused.
  if (!opened || ::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(sizeof(ClickKey::bytes))) {
    return std::nullopt;
  }
  ClickKey key;
  if (::read(opened.get(), key.bytes.data(), key.bytes.size()) != static_cast<ssize_t>(key.bytes.size())) {
    explicit_bzero(key.bytes.data(), key.bytes.size());
    return std::nullopt;
  }
  return key;
}

std::expected<ClickKey, std::string> make_key(const std::filesystem::path& file) {
  // O_EXCL makes creation fail with EEXIST if the name already exists, so a key written by another
  // process is not overwritten.
  UniqueFd made(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!made) {
    return std::unexpected(failure("cannot create", file));
  }
  ClickKey key;
  shellkit::support::loaded_libsodium().auth_keygen(key.bytes.data());
  const bool written =
      ::write(made.get(), key.bytes.data(), key.bytes.size()) == static_cast<ssize_t>(key.bytes.size()) &&
      ::fsync(made.get()) == 0;
  if (!written) {
    // The message is built before unlink, which may set errno itself.
    const auto why = failure("cannot write", file);
    ::unlink(file.c_str());
    return std::unexpected(why);
  }
  return key;
}

}  // namespace

std::expected<ClickKey, std::string> read_or_make_click_key(const std::filesystem::path& folder) {
  // Comes first because make_key goes straight to loaded_libsodium.
  if (const auto sodium = shellkit::support::libsodium(); !sodium) {
    return std::unexpected(sodium.error());
  }
  if (folder.empty()) {
    return std::unexpected("no configuration folder");
  }
  if (auto made = shellkit::make_private_folder(folder); !made) {
    return std::unexpected(made.error());
  }
  const auto file = folder / click_key_file;
  if (auto key = read_key(file)) {
    return *key;
  }
  // Missing, or not to be trusted: a new key (messages sealed with the old
  // one are no longer taken).
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(failure("cannot replace", file));
  }
  auto key = make_key(file);
  if (!key && errno == EEXIST) {
    // Another copy of the shell made it meanwhile.
    if (auto theirs = read_key(file)) {
      return *theirs;
    }
  }
  return key;
}

std::optional<ClickKey> click_key(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::optional<ClickKey>> keys;
  std::lock_guard lock(mutex);
  // A new entry starts as nullopt and stays so on failure, so a folder that failed is not tried
  // again in this process. The lock is held through the file work, so threads asking together
  // share one attempt.
  auto [it, added] = keys.try_emplace(folder);
  if (added) {
    auto key = read_or_make_click_key(folder);
    if (key) {
      it->second = *key;
    }
  }
  return it->second;
}

std::string seal_click_target(const ClickKey& key, std::string_view identifier) {
  const auto& sodium = shellkit::support::loaded_libsodium();
  std::array<unsigned char, crypto_auth_BYTES> mac{};
  sodium.auth(mac.data(), reinterpret_cast<const unsigned char*>(identifier.data()), identifier.size(),
              key.bytes.data());
  // bin2hex writes 64 digits and a terminating NUL, hence 65 characters. The dot then replaces the
  // NUL, so identifier "abc" gives a target of 68 characters.
  std::string target(mac_digits + 1, '\0');
  sodium.bin2hex(target.data(), mac_digits + 1, mac.data(), mac.size());
  target[mac_digits] = '.';
  target.append(identifier);
  return target;
}

std::optional<std::string> open_click_target(const ClickKey& key, std::string_view target) {
  // The length test comes first, so index 64 exists and the comparison below has 64 digits to
  // read.
  if (target.size() <= mac_digits || target[mac_digits] != '.') {
    return std::nullopt;
  }
  // The seal is written in lower-case digits only, so a target is this key's
  // exactly when it is the identifier sealed again: compared in constant time.
  const std::string_view identifier = target.substr(mac_digits + 1);
  const std::string sealed = seal_click_target(key, identifier);
  if (shellkit::support::loaded_libsodium().memcmp(sealed.data(), target.data(), mac_digits) != 0) {
    return std::nullopt;
  }
  return std::string(identifier);
}

}  // namespace kestrune::notifications
