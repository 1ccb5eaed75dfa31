/*
 * Installs an update package, held in memory as a gzip-compressed tar, in place of an existing
 * installation folder. The package is read twice: once through its headers to add up the disk
 * space it needs, then again to unpack it into a staging folder beside the installation. The
 * unpacked tree is checked and flushed to disk before it trades places with the installation,
 * which stays untouched until that last step. The staging folder cleans up on every return, taking
 * with it either the rejected package or the replaced installation.
 */
#include "shellkit/services/update/package_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "shellkit/services/update/install_folder.h"
#include "shellkit/services/update/libarchive_functions.h"
#include "shellkit/support/unique_fd.h"

namespace shellkit::services::update {

namespace fs = std::filesystem;

namespace {

// Frees a reader or a writer with libarchive's function for it.
struct ArchiveDeleter {
  // The function comes from the table loaded at run time, so each pointer carries its own:
  // read_free for a reader, write_free for a writer.
  decltype(&archive_read_free) free;
  void operator()(archive* a) const { free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

using Fd = support::UniqueFd;

// The new folder beside the installation; removed with whatever it holds
// when it goes out of scope (after the swap, that is the old installation).
class Staging {
 public:
  // Being a sibling puts the staging folder under the same parent as the installation, since
  // rename cannot cross file systems. For /opt/app the pattern is /opt/.app.update-XXXXXX, and
  // mkdtemp writes the name it chose back into `pattern`.
  static std::expected<Staging, std::string> make(const fs::path& folder) {
    std::string pattern = (folder.parent_path() / ("." + folder.filename().string() + ".update-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return std::unexpected("cannot make a folder beside " + folder.string() + ": " + std::strerror(errno));
    }
    return Staging(pattern);
  }
  // Emptying the source's path keeps its destructor from deleting the folder that now belongs to
  // the new object; a plain move would leave that path unspecified.
  Staging(Staging&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
  Staging& operator=(Staging&&) = delete;
  ~Staging() {
    if (!m_path.empty()) {
      // The error_code form is used because a destructor must not throw; what cannot be removed
      // stays behind silently. Symbolic links are removed themselves, not followed.
      std::error_code ec;
      fs::remove_all(m_path, ec);
    }
  }
  const fs::path& path() const { return m_path; }

 private:
  explicit Staging(fs::path path) : m_path(std::move(path)) {}
  fs::path m_path;
};

// Splits at slashes and drops empty and "." steps: "./app//bin/" gives "app", "bin". A ".." is
// kept, for the callers to judge. The views point into `path`.
std::vector<std::string_view> steps(std::string_view path) {
  std::vector<std::string_view> found;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto step = path.substr(0, slash);
    if (!step.empty() && step != ".") {
      found.push_back(step);
    }
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return found;
}

std::string archive_reason(const Libarchive& la, archive* a) {
  const char* text = la.error_string(a);
  return text != nullptr ? text : "unknown archive error";
}

// Each block comes with its offset in the file, which must be passed on because a sparse file's
// blocks leave gaps. The block belongs to the reader and holds only until the next read. Warnings
// count as failures here, on both sides.
std::expected<void, std::string> copy_data(const Libarchive& la, archive* reader, archive* writer) {
  while (true) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int read = la.read_data_block(reader, &block, &size, &offset);
    if (read == ARCHIVE_EOF) {
      return {};
    }
    if (read != ARCHIVE_OK) {
      return std::unexpected(archive_reason(la, reader));
    }
    if (la.write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
      return std::unexpected(archive_reason(la, writer));
    }
  }
}

// Unpacks every entry under `into` (the package's top folder lands at
// into/<package_folder>).
std::expected<void, std::string> unpack(std::string_view package, const fs::path& into, const InstallTarget& target) {
  const auto loaded = libarchive();
  if (!loaded) {
    return std::unexpected(loaded.error());
  }
  const Libarchive& la = **loaded;
  ArchivePtr reader(la.read_new(), ArchiveDeleter{la.read_free});
  ArchivePtr writer(la.write_disk_new(), ArchiveDeleter{la.write_free});
  if (!reader || !writer) {
    return std::unexpected("libarchive cannot start");
  }
  la.read_support_filter_gzip(reader.get());
  la.read_support_format_tar(reader.get());
  // Ownership, ACLs, extended attributes and file flags are never restored;
  // modes are, under the umask and without set-id bits.
  la.write_disk_set_options(writer.get(),
                            ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  // libarchive reads straight from the caller's memory, so `package` must stay alive and unchanged
  // as long as the reader.
  if (la.read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return std::unexpected("the package is not a gzip-compressed tar: " + archive_reason(la, reader.get()));
  }
  std::uint64_t entries = 0;
  std::uint64_t unpacked = 0;
  while (true) {
    archive_entry* entry = nullptr;
    const int next = la.read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) {
      break;
    }
    // A warning still delivers a usable header, so the entry goes on to the checks below.
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
      return std::unexpected("the package is damaged: " + archive_reason(la, reader.get()));
    }
    // An uncompressed tar opens as well, with no filter at work; this refuses it.
    if (la.filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP) {
      return std::unexpected("the package is not gzip-compressed");
    }
    // Exactly max_entries entries pass; the next one ends the unpacking before anything of it is
    // written.
    if (++entries > target.max_entries) {
      return std::unexpected("the package has more than " + std::to_string(target.max_entries) + " entries");
    }
    const char* raw_name = la.entry_pathname(entry);
    if (raw_name == nullptr) {
      return std::unexpected("the package has an entry without a readable name");
    }
    auto path = package_entry_path(raw_name, target.package_folder);
    if (!path) {
      return std::unexpected(path.error());
    }
    // Asked before the file type, because a hard link names a second path, its target, that
    // package_entry_path has not seen.
    if (la.entry_hardlink(entry) != nullptr) {
      return std::unexpected("the package has a hard link: " + *path);
    }
    switch (la.entry_filetype(entry)) {
      case AE_IFDIR: break;
      case AE_IFREG: {
        const la_int64_t size = la.entry_size(entry);
        // `unpacked` never exceeds the limit, so the subtraction cannot wrap, whereas adding the
        // size first could. With a limit of 100 and 70 used, a size of 30 passes and 31 is
        // refused.
        if (size < 0 || static_cast<std::uint64_t>(size) > target.max_unpacked_bytes - unpacked) {
          return std::unexpected("the package unpacks to more than " + std::to_string(target.max_unpacked_bytes) +
                                 " bytes");
        }
        unpacked += static_cast<std::uint64_t>(size);
        break;
      }
      case AE_IFLNK: {
        const char* link = la.entry_symlink(entry);
        if (link == nullptr || !link_stays_inside(*path, link)) {
          return std::unexpected("the package has a link that leads out of its folder: " + *path);
        }
        break;
      }
      default: return std::unexpected("the package has an entry that is no file, folder or link: " + *path);
    }
    const fs::path destination = into / *path;
    // Redirects the entry into the staging folder; under its own relative name it would land in
    // the process's working directory. A link's target is left as the package wrote it.
    la.entry_copy_pathname(entry, destination.c_str());
    if (la.write_header(writer.get(), entry) != ARCHIVE_OK) {
      return std::unexpected("cannot unpack " + *path + ": " + archive_reason(la, writer.get()));
    }
    if (la.entry_filetype(entry) == AE_IFREG && la.entry_size(entry) > 0) {
      if (auto copied = copy_data(la, reader.get(), writer.get()); !copied) {
        return std::unexpected("cannot unpack " + *path + ": " + copied.error());
      }
    }
    if (la.write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return std::unexpected("cannot unpack " + *path + ": " + archive_reason(la, writer.get()));
    }
  }
  if (entries == 0) {
    return std::unexpected("the package is empty");
  }
  // Closing applies the folder modes and times that libarchive holds back while it still writes
  // into those folders. Left to the deleter, an error in this step would go unnoticed.
  if (la.write_close(writer.get()) != ARCHIVE_OK) {
    return std::unexpected("cannot finish unpacking: " + archive_reason(la, writer.get()));
  }
  return {};
}

// Every symbolic link under `folder`, followed through the links the package
// made, ends inside `folder`. The check at unpacking reads each target as
// text, which a link to "." beside a link through it ("d -> .",
// "e -> d/d/d/../../..") passes; the unpacked tree tells the truth.
std::expected<void, std::string> links_stay_inside(const fs::path& folder) {
  std::error_code ec;
  // Resolved first, so that a link somewhere in the path above the package does not make every
  // resolved target look foreign to it.
  const fs::path top = fs::canonical(folder, ec);
  if (ec) {
    return std::unexpected("cannot read the new folder: " + ec.message());
  }
  const auto inside = [&top](const fs::path& path) {
    // With top /o/s/app, /o/s/app/lib gives "lib" and top itself gives ".", both inside; /o/s/x
    // gives "../x" and is outside.
    const auto relative = path.lexically_relative(top);
    return !relative.empty() && *relative.begin() != "..";
  };
  // The iterator does not descend through links to folders by default, so each link is judged as
  // an entry and a circular one cannot trap the walk.
  for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec)) {
      continue;
    }
    // A target that does not exist yet resolves as far as the tree goes and
    // then as text; a loop is an error and refused.
    const fs::path resolved = fs::weakly_canonical(it->path(), ec);
    if (ec || !inside(resolved)) {
      return std::unexpected("the package has a link that leads out of its folder: " +
                             it->path().lexically_relative(top).string());
    }
  }
  // The loop also ends when the iterator fails; without this test a tree read only in part would
  // pass.
  if (ec) {
    return std::unexpected("cannot read the new folder: " + ec.message());
  }
  return {};
}

// The unpacked folder is a complete installation of ours, of the offered version.
std::expected<void, std::string> check_unpacked(const fs::path& folder, const InstallTarget& target) {
  std::error_code ec;
  // The status is that of the name itself, so a link standing in for the folder is refused.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {
    return std::unexpected("the package has no folder " + target.package_folder);
  }
  const fs::path executable = folder / "bin" / target.executable_name;
  struct stat info {};
  if (::lstat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0) {
    return std::unexpected("the package holds no program bin/" + target.executable_name);
  }
  const auto marker = check_install_marker(folder, target.identifier);
  if (!marker) {
    return std::unexpected(marker.error());
  }
  const auto version = parse_semver(marker->version);
  if (!version) {
    return std::unexpected("the package's marker names no version");
  }
  if (to_string(*version) != to_string(target.version)) {
    return std::unexpected("the package holds version " + marker->version + ", not the offered " +
                           to_string(target.version));
  }
  // Refuses the running version itself as well as older ones, measured against the program now
  // running and not against the marker on disk.
  if (compare_precedence(*version, target.running_version) <= 0) {
    return std::unexpected("the package's version " + marker->version + " is not newer than the running " +
                           to_string(target.running_version));
  }
  return links_stay_inside(folder);
}

// Puts `replacement` where `folder` is, in one step where the file system
// can exchange two names; otherwise in two renames, undone if the second fails.
std::expected<void, std::string> swap_in(const fs::path& replacement, const fs::path& folder, const fs::path& aside) {
  // After the exchange the old installation lies at `replacement`, inside the staging folder, and
  // goes when that is removed.
  if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    return {};
  }
  // These three mean that the kernel or the file system offers no exchange; any other error would
  // hit plain renames too or needs reporting.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return std::unexpected("cannot replace " + folder.string() + ": " + std::strerror(errno));
  }
  if (::rename(folder.c_str(), aside.c_str()) != 0) {
    return std::unexpected("cannot move " + folder.string() + " aside: " + std::strerror(errno));
  }
  if (::rename(replacement.c_str(), folder.c_str()) != 0) {
    // Saved first, because the rename that undoes the move may overwrite errno.
    const int error = errno;
    ::rename(aside.c_str(), folder.c_str());
    return std::unexpected("cannot move the new folder in: " + std::string(std::strerror(error)));
  }
  return {};
}

// What the package's entries take on a file system of `block`-sized blocks:
// each file rounded up to whole blocks, and a block for every entry.
std::expected<std::uint64_t, std::string> unpacked_footprint(std::string_view package, std::uint64_t block) {
  // Uses a reader of its own, since a reader runs through the archive only once. Nothing is
  // written, but the package is decompressed to get from header to header.
  const auto loaded = libarchive();
  if (!loaded) {
    return std::unexpected(loaded.error());
  }
  const Libarchive& la = **loaded;
  ArchivePtr reader(la.read_new(), ArchiveDeleter{la.read_free});
  if (!reader) {
    return std::unexpected("libarchive cannot start");
  }
  la.read_support_filter_gzip(reader.get());
  la.read_support_format_tar(reader.get());
  if (la.read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    return std::unexpected("the package is not a gzip-compressed tar: " + archive_reason(la, reader.get()));
  }
  std::uint64_t total = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int next = la.read_next_header(reader.get(), &entry);
    if (next == ARCHIVE_EOF) {
      return total;
    }
    if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
      return std::unexpected("the package is damaged: " + archive_reason(la, reader.get()));
    }
    const la_int64_t size = la.entry_size(entry);
    const auto bytes = la.entry_filetype(entry) == AE_IFREG && size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // With blocks of 4096, a file of 5000 bytes counts 8192 + 4096 = 12288, and a folder or link
    // counts 4096. `block` must not be 0.
    total += (bytes + block - 1) / block * block + block;
  }
}

// Whether the file system holding `folder` has room for the unpacked package.
std::expected<void, InstallFailure> check_space(std::string_view package, const fs::path& folder) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) {
    return std::unexpected(InstallFailure{
        InstallStep::space, "cannot read the free space at " + folder.string() + ": " + std::strerror(errno)});
  }
  // f_bavail counts in units of f_frsize. The fallback also keeps the divisor in
  // unpacked_footprint from being 0.
  const std::uint64_t block = disk.f_frsize != 0 ? disk.f_frsize : 4096;
  const auto needed = unpacked_footprint(package, block);
  if (!needed) {
    // A package that cannot be read says nothing about the disk, so it is reported as an unpacking
    // failure.
    return std::unexpected(InstallFailure{InstallStep::unpacking, needed.error()});
  }
  // f_bavail leaves out the blocks reserved for privileged users, unlike f_bfree.
  const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * block;
  if (*needed > free) {
    return std::unexpected(InstallFailure{InstallStep::space, "the package needs " + std::to_string(*needed) +
                                                                  " bytes unpacked; " + folder.string() + " has " +
                                                                  std::to_string(free) + " free"});
  }
  return {};
}

}  // namespace

// Returns the name in normal form, which is also the form used for writing: with the folder "app",
// "./app//bin/x" becomes "app/bin/x". Whole steps are compared, so "application/x" is refused.
std::expected<std::string, std::string> package_entry_path(std::string_view name, std::string_view package_folder) {
  if (name.starts_with('/')) {
    return std::unexpected("the package has an entry with an absolute path: " + std::string(name));
  }
  const auto found = steps(name);
  std::string path;
  for (const auto step : found) {
    if (step == "..") {
      return std::unexpected("the package has an entry with a \"..\" step: " + std::string(name));
    }
    path += (path.empty() ? "" : "/") + std::string(step);
  }
  if (found.empty() || found.front() != package_folder) {
    return std::unexpected("the package has an entry outside its folder " + std::string(package_folder) + ": " +
                           std::string(name));
  }
  return path;
}

// Works on text alone, without touching the disk. For the link app/lib/a, "../bin/x" walks from
// app/lib to app and on to app/bin/x, so it passes; "../../x" would step above app and is refused
// at its second "..".
bool link_stays_inside(std::string_view entry_path, std::string_view target) {
  if (target.empty() || target.starts_with('/')) {
    return false;
  }
  auto resolved = steps(entry_path);
  if (resolved.size() < 2) {
    return false;  // the top folder itself is no link
  }
  resolved.pop_back();  // a link's target is relative to the folder holding it
  for (const auto step : steps(target)) {
    if (step == "..") {
      if (resolved.size() <= 1) {
        return false;  // above the package's top folder
      }
      resolved.pop_back();
    } else {
      resolved.push_back(step);
    }
  }
  return !resolved.empty();
}

std::expected<void, InstallFailure> install_package(std::string_view package, const InstallTarget& target) {
  // Reasons travel as text, so a full disk or an exhausted quota is recognised by strerror's
  // wording. A reason that drops that wording is filed under unpacking.
  const auto unpacking = [](std::string reason) {
    // A write that found the disk full is a want of space, whatever wrote it.
    const bool full = reason.find(std::strerror(ENOSPC)) != std::string::npos ||
                      reason.find(std::strerror(EDQUOT)) != std::string::npos;
    return std::unexpected(InstallFailure{full ? InstallStep::space : InstallStep::unpacking, std::move(reason)});
  };
  // The parent is measured because the staging folder is made there, while the old installation
  // still takes up its own space.
  if (auto room = check_space(package, target.folder.parent_path()); !room) {
    return std::unexpected(room.error());
  }
  auto staging = Staging::make(target.folder);
  if (!staging) {
    return unpacking(staging.error());
  }
  if (auto unpacked = unpack(package, staging->path(), target); !unpacked) {
    return unpacking(unpacked.error());
  }
  // The package's folder may be named differently from the installation's; the swap gives it the
  // installation's name.
  const fs::path replacement = staging->path() / target.package_folder;
  if (auto checked = check_unpacked(replacement, target); !checked) {
    return unpacking(checked.error());
  }
  // The new files reach the disk before their folder takes the place of the
  // working installation.
  if (Fd folder(::open(staging->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      folder.get() < 0 || ::syncfs(folder.get()) != 0) {
    return unpacking("cannot write the new folder to disk: " + std::string(std::strerror(errno)));
  }
  // "previous" is used only by the two-rename way. It lies in the staging folder too, so the old
  // installation is cleared away by the same destructor.
  if (auto swapped = swap_in(replacement, target.folder, staging->path() / "previous"); !swapped) {
    return std::unexpected(InstallFailure{InstallStep::swap, swapped.error()});
  }
  return {};
}

}  // namespace shellkit::services::update
