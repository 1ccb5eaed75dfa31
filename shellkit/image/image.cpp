#include "shellkit/image/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace shellkit {

std::expected<void, std::string> check_image_sides(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) {
    return std::unexpected("image without pixels");
  }
  if (width > image_limits::max_side || height > image_limits::max_side) {
    return std::unexpected("image larger than " + std::to_string(image_limits::max_side) + " pixels a side");
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u > image_limits::max_bytes) {
    return std::unexpected("image larger than 64 MiB of pixels");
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

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::filesystem::path& path) {
  if (!path.is_absolute()) {
    return std::unexpected("image path must be absolute");
  }
  // Non-blocking: opening a pipe must not wait for a writer. The type is
  // checked on what was opened, not on the name.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (file.fd < 0) {
    return std::unexpected(errno_text("cannot open image file"));
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) {
    return std::unexpected(errno_text("cannot read image file"));
  }
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected("image path is not a regular file");
  }
  if (static_cast<std::uint64_t>(info.st_size) > image_limits::max_bytes) {
    return std::unexpected("image file larger than 64 MiB");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[65536];
  while (true) {
    const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(errno_text("cannot read image file"));
    }
    if (got == 0) {
      break;
    }
    if (bytes.size() + static_cast<std::size_t>(got) > image_limits::max_bytes) {
      return std::unexpected("image file larger than 64 MiB");
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

}  // namespace shellkit
