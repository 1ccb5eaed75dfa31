/*
 * Decodes PNG, JPEG and ICO bytes into tightly packed RGBA with straight alpha. decode_image()
 * checks the data's size and signature, then feeds a GdkPixbuf loader piece by piece. While it
 * does, on_size_prepared() inspects the header and can leave a refusal in the shared Header, which
 * stops the feeding. What passes is turned upright, given an alpha channel, measured again and
 * copied out row by row.
 */
#include "shellkit/gtk/desktop/gtk_image_decoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

// What the loader learnt once it read the header: set by "size-prepared",
// before any pixel memory exists.
struct Header {
  // Set when the picture is turned down; holds the message the caller gets.
  std::optional<std::string> refusal;
  bool seen = false;
};

// Runs synchronously inside the loader's own calls, so decode_image() can test the refusal right
// after each write.
void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* header = static_cast<Header*>(data);
  header->seen = true;
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format != nullptr ? gdk_pixbuf_format_get_name(format) : nullptr;
  const std::string_view format_name = name != nullptr ? name : "";
  if (format_name != "png" && format_name != "jpeg" && format_name != "ico") {
    header->refusal =
        "unsupported image format" + (format_name.empty() ? std::string() : ": " + std::string(format_name));
  } else if (auto sides = check_image_sides(width, height); !sides) {
    header->refusal = sides.error();
  }
  // format_name points into this string, so it is freed only after the last use of the view.
  g_free(name);
  if (header->refusal) {
    // Shrinks what the loader would allocate while it is being stopped.
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}

// The loader for the formats taken, chosen by their signatures: GdkPixbuf's
// own guess would also try formats without one (TGA), whose loaders size
// their pixel memory from a few header bytes before anyone is asked.
const char* loader_type(const std::vector<std::uint8_t>& bytes) {
  const auto starts_with = [&](std::string_view signature) {
    // The length is compared first, so data shorter than a signature is not read past its end.
    return bytes.size() >= signature.size() && std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
  };
  using namespace std::string_view_literals;
  if (starts_with("\x89PNG\r\n\x1a\n"sv)) {
    return "png";
  }
  if (starts_with("\xff\xd8\xff"sv)) {
    return "jpeg";
  }
  // The sv suffix keeps the zero bytes. As a plain C string this signature would end at its first
  // byte, become empty and match any data.
  if (starts_with("\x00\x00\x01\x00"sv)) {
    return "ico";
  }
  return nullptr;
}

// Takes ownership of error: the message is copied before the error is freed, and the fallback
// stands in when there is none.
std::string error_text(GError* error, std::string_view fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : std::string(fallback);
  if (error != nullptr) {
    g_error_free(error);
  }
  return "undecodable image: " + text;
}

}  // namespace

std::expected<RgbaImage, std::string> decode_image(const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) {
    return std::unexpected("undecodable image: no data");
  }
  if (bytes.size() > image_limits::max_bytes) {
    return std::unexpected("image data larger than " + std::string(image_limits::max_bytes_text));
  }
  const char* type = loader_type(bytes);
  if (type == nullptr) {
    return std::unexpected("unsupported image format");
  }
  GError* error = nullptr;
  GObjectPtr<GdkPixbufLoader> loader = adopt(gdk_pixbuf_loader_new_with_type(type, &error));
  if (!loader) {
    return std::unexpected(error_text(error, "no decoder for the format"));
  }
  Header header;
  // The handler points at a local variable, so each return after this line disconnects it first.
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &header);
  // In small pieces: the header comes first, and a refused picture stops
  // before its pixels are decoded.
  constexpr std::size_t piece = 16 * 1024;
  // 40,000 bytes go in as 16,384, 16,384 and 7,232. A refusal ends the loop after the piece that
  // caused it.
  for (std::size_t at = 0; at < bytes.size() && !header.refusal; at += piece) {
    const std::size_t length = std::min(piece, bytes.size() - at);
    if (!gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, length, &error)) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      g_signal_handlers_disconnect_by_data(loader.get(), &header);
      return std::unexpected(header.refusal ? *header.refusal : error_text(error, "the decoder failed"));
    }
  }
  // Closing tells the loader that the data is complete, which is when a truncated file can show up
  // as an error. After a refusal that error is of no interest, so none is requested.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), header.refusal ? nullptr : &error) != FALSE;
  g_signal_handlers_disconnect_by_data(loader.get(), &header);
  if (header.refusal) {
    if (error != nullptr) {
      g_error_free(error);
    }
    return std::unexpected(*header.refusal);
  }
  // Borrowed from the loader, which must stay alive while decoded is in use.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!closed || decoded == nullptr || !header.seen) {
    return std::unexpected(error_text(error, "incomplete or unknown data"));
  }
  if (error != nullptr) {
    g_error_free(error);
  }
  // A photo stored on its side is rotated here, so 4000x3000 can become 3000x4000. That is why the
  // sides are read from the final pixbuf and checked again below.
  GObjectPtr<GdkPixbuf> oriented = adopt(gdk_pixbuf_apply_embedded_orientation(decoded));
  // Pictures without alpha become opaque and existing alpha is kept; FALSE means that no colour is
  // turned transparent.
  GObjectPtr<GdkPixbuf> rgba = adopt(gdk_pixbuf_add_alpha(oriented.get(), FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4) {
    return std::unexpected("undecodable image: unexpected pixel layout");
  }
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  if (auto sides = check_image_sides(width, height); !sides) {
    return std::unexpected(sides.error());
  }
  // Rows in a pixbuf may be padded, so the stride can exceed width * 4. Copying row by row drops
  // the padding and avoids reading past the last row, which may have none.
  const int stride = gdk_pixbuf_get_rowstride(rgba.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> straight(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Both offsets are computed in wide types, so that a large picture does not overflow an int.
    std::memcpy(straight.data() + row * static_cast<std::size_t>(y), pixels + static_cast<std::ptrdiff_t>(stride) * y,
                row);
  }
  return RgbaImage{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(straight)};
}

}  // namespace shellkit::gtk
