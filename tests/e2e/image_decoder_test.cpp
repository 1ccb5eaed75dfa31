// The desktop backend's picture decoder (GdkPixbuf): PNG and ICO pixels
// come back exactly, JPEG with its size, other formats and damaged or
// oversized pictures are refused before their pixels are made.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "shellkit/gtk/desktop/gtk_image_decoder.h"
#include "shellkit/gtk/window/gtk_menu.h"

namespace {

using shellkit::RgbaImage;

// Makes a pattern in which swapped channels or lost alpha would show: pixel 1 is 7, 254, 31, 255.
// The casts let larger products wrap to a byte, and alpha alternates between 128 and 255.
RgbaImage sample(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < width * height; ++i) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 31), static_cast<std::uint8_t>(i % 2 ? 255 : 128)});
  }
  return RgbaImage{width, height, std::move(bytes)};
}

std::vector<std::uint8_t> encode(const RgbaImage& image, const char* format) {
  auto pixbuf = shellkit::gtk::pixbuf_from_rgba(image);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, nullptr, nullptr)) << format;
  // The pixels are copied because the buffer belongs to GLib and is freed on the next line.
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit, so that an altered header can be given
// a matching checksum.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) {
      // The mask is all ones when the lowest bit is set and zero otherwise, so the polynomial is
      // applied only when a one is shifted out.
      crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

TEST(ImageDecoder, PngAndIcoKeepEveryPixel) {
  const RgbaImage image = sample(5, 3);
  for (const char* format : {"png", "ico"}) {
    const auto decoded = shellkit::gtk::decode_image(encode(image, format));
    ASSERT_TRUE(decoded) << format << ": " << decoded.error();
    EXPECT_EQ(*decoded, image) << format;
  }
}

// JPEG is lossy, so the size is compared and not the pixel values.
TEST(ImageDecoder, JpegDecodesToItsSize) {
  // Made without alpha, which JPEG cannot store; the decoder must still return four bytes a pixel,
  // 512 for 16 x 8.
  GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 8);
  gdk_pixbuf_fill(rgb, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(rgb, &buffer, &size, "jpeg", nullptr, nullptr));
  const auto decoded = shellkit::gtk::decode_image(std::vector<std::uint8_t>(buffer, buffer + size));
  g_free(buffer);
  g_object_unref(rgb);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 16u);
  EXPECT_EQ(decoded->height, 8u);
  EXPECT_EQ(decoded->rgba.size(), 16u * 8u * 4u);
}

TEST(ImageDecoder, RefusesWhatItShouldNotDecode) {
  std::vector<std::uint8_t> png = encode(sample(4, 4), "png");
  // IHDR claims 20000 pixels wide (with a valid checksum): refused from the header.
  std::vector<std::uint8_t> wide = png;
  // 0x4e20 is 20000 in big-endian order, above the limit of 16384.
  const std::array<std::uint8_t, 4> width{0x00, 0x00, 0x4e, 0x20};
  // The width follows the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type,
  // hence offset 16.
  std::memcpy(wide.data() + 16, width.data(), 4);
  // The checksum covers the chunk type and its 13 data bytes, 17 in all from offset 12, and is
  // stored right behind them at 29. With a stale checksum the picture could be refused as damaged
  // and the size limit would go untested.
  const std::uint32_t crc = crc32(wide.data() + 12, 17);
  const std::array<std::uint8_t, 4> crc_bytes{static_cast<std::uint8_t>(crc >> 24),
                                              static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 8),
                                              static_cast<std::uint8_t>(crc)};
  std::memcpy(wide.data() + 29, crc_bytes.data(), 4);

  const std::vector<std::uint8_t> tga_header{0x03, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                                             0xd1, 0xff, 0xff, 0xd8, 0x04, 0x44, 0x08, 0x03, 0xe1, 0xc4,
                                             0x00, 0xfb, 0xd6, 0x01, 0x00, 0x00, 0x01, 0x00};
  // The first half keeps the PNG signature, so the format is recognised and the refusal has to
  // come from the missing data.
  const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {{}, "undecodable image: no data"},
      {{'h', 'e', 'l', 'l', 'o'}, "unsupported image format"},
      {truncated, "undecodable image"},
      {wide, "image larger than 16384 pixels a side"},
      {encode(sample(2, 2), "bmp"), "unsupported image format"},
      // 28 bytes that GdkPixbuf's own guess takes for a TGA header asking for
      // 2.9 GB of pixels (found by the image fuzz target): never handed to it.
      {tga_header, "unsupported image format"},
  };
  for (const auto& [bytes, expected] : cases) {
    const auto decoded = shellkit::gtk::decode_image(bytes);
    ASSERT_FALSE(decoded) << expected;
    // Only the start is compared, so an error may carry further detail after the expected words.
    EXPECT_TRUE(decoded.error().starts_with(expected)) << decoded.error();
  }
}

}  // namespace
