#pragma once
// Pictures as the shell passes them around: straight (not premultiplied)
// RGBA, 8 bits a channel, rows top to bottom without padding. Decoding file
// formats is the backend's (Backend::decode_image); the limits here hold for
// every picture whatever its source.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace shellkit {

// A picture's bytes, made once and never changed: every copy of the picture
// (a page's resource, the menu items and tray icons that show it, the
// backend's models of them) shares them.
class PixelBytes {
 public:
  PixelBytes() = default;
  PixelBytes(std::vector<std::uint8_t> bytes)  // NOLINT(google-explicit-constructor): a picture's bytes as made
      : m_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

  const std::vector<std::uint8_t>& bytes() const { return m_bytes ? *m_bytes : none(); }
  const std::uint8_t* data() const { return bytes().data(); }
  std::size_t size() const { return bytes().size(); }
  bool empty() const { return bytes().empty(); }
  auto begin() const { return bytes().begin(); }
  auto end() const { return bytes().end(); }
  // The bytes kept alive for as long as the holder keeps this (a GBytes of them).
  std::shared_ptr<const std::vector<std::uint8_t>> share() const { return m_bytes; }

  friend bool operator==(const PixelBytes& a, const PixelBytes& b) { return a.bytes() == b.bytes(); }

 private:
  static const std::vector<std::uint8_t>& none() {
    static const std::vector<std::uint8_t> empty;
    return empty;
  }
  std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
};

// As a JSON array of numbers (nlohmann's to_json, found by argument lookup).
template <typename Json>
void to_json(Json& json, const PixelBytes& pixels) {
  json = pixels.bytes();
}

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelBytes rgba;  // width * height * 4 bytes
  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

namespace image_limits {
inline constexpr std::size_t max_bytes = 16u << 20;  // encoded or raw
inline constexpr std::string_view max_bytes_text = "16 MiB";
inline constexpr std::uint32_t max_side = 16384;  // pixels
// The one answer for a path to anything that is not a picture file the
// shell can read: missing, unreadable, not a regular file, too large, empty
// or not a picture. It tells a page nothing about what is there.
inline constexpr std::string_view unusable_file = "not a readable image file";
}  // namespace image_limits

// A picture from raw pixels: both sides 1..max_side and exactly
// width * height * 4 bytes, at most max_bytes.
std::expected<RgbaImage, std::string> make_rgba_image(std::uint32_t width, std::uint32_t height,
                                                      std::vector<std::uint8_t> rgba);

// The sides of a decoded picture are within the limits (before its pixels are made).
std::expected<void, std::string> check_image_sides(std::int64_t width, std::int64_t height);

// The bytes of a picture file a user could have picked: an absolute path to
// a regular file (links followed; devices, pipes and sockets refused without
// being opened), at most max_bytes long, read no further than the size it
// had when it was looked at. Every file that cannot be used gives
// unusable_file. May block on a slow file system: call it off the UI thread.
std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const std::filesystem::path& path);

}  // namespace shellkit
