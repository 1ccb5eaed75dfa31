#pragma once
// Pictures as the shell passes them around: straight (not premultiplied)
// RGBA, 8 bits a channel, rows top to bottom without padding. Decoding file
// formats is the backend's (Backend::decode_image); the limits here hold for
// every picture whatever its source.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace shellkit {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

namespace image_limits {
inline constexpr std::size_t max_bytes = 64u << 20;  // encoded or raw
inline constexpr std::uint32_t max_side = 16384;     // pixels
}  // namespace image_limits

// A picture from raw pixels: both sides 1..max_side and exactly
// width * height * 4 bytes, at most max_bytes.
std::expected<RgbaImage, std::string> make_rgba_image(std::uint32_t width, std::uint32_t height,
                                                      std::vector<std::uint8_t> rgba);

// The sides of a decoded picture are within the limits (before its pixels are made).
std::expected<void, std::string> check_image_sides(std::int64_t width, std::int64_t height);

// The bytes of a picture file a user could have picked: an absolute path to
// a regular file (links followed; devices, pipes and sockets refused, and
// never opened in a way that could block), at most max_bytes long.
std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::filesystem::path& path);

}  // namespace shellkit
