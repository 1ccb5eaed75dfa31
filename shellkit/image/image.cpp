#include "shellkit/image/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shellkit/support/unique_fd.h"

#include "shellkit/support/unique_fd.h"

namespace shellkit {

std::expected<void, std::string> check_image_sides(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) {
    return std::unexpected("image without pixels");
  }
  if (width > image_limits::max_side || height > image_limits::max_side) {
    return std::unexpected("image larger than " + std::to_string(image_limits::max_side) + " pixels a side");
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u > image_limits::max_bytes) {
    return std::unexpected("image larger than " + std::string(image_limits::max_bytes_text) + " of pixels");
  }
  return {};
}

std::expected<RgbaImage, std::string> make_rgba_image(std::uint32_t width, std::uint32_t height,
                                                      std::vector<std::uint8_t> rgba) {
  if (auto sides = check_image_sides(width, height); !sides) {
    return std::unexpected(sides.error());
  }
  const std::uint64_t expected = static_cast<std::uint64_t>(width) * height * 4u;
  if (rgba.size() != expected) {
    return std::unexpected("image data is " + std::to_string(rgba.size()) + " bytes, width * height * 4 is " +
                           std::to_string(expected));
  }
  return RgbaImage{width, height, std::move(rgba)};
}

std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    return std::unexpected("image path must be absolute");
  }
  const auto unusable = [] { return std::unexpected(std::string(image_limits::unusable_file)); };
  // Looked at before anything is opened: an O_PATH descriptor opens no
  // device and no pipe (a pipe's waiting writer stays waiting).
  const support::UniqueFd place(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat info {};
  if (!place || ::fstat(place.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > image_limits::max_bytes) {
    return unusable();
  }
  // The same file opened for reading, whatever the name leads to by now.
  const std::string reopen = "/proc/self/fd/" + std::to_string(place.get());
  const support::UniqueFd file(::open(reopen.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat opened {};
  if (!file || ::fstat(file.get(), &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino ||
      !S_ISREG(opened.st_mode)) {
    return unusable();
  }
  // At most the size the file had when it was looked at: a file that
  // claims none (as /proc's do) or grows gives no more than that.
  const auto size = static_cast<std::size_t>(info.st_size);
  std::vector<std::uint8_t> bytes(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t read = ::read(file.get(), bytes.data() + got, size - got);
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read <= 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  if (got == 0) {
    return unusable();
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace shellkit
