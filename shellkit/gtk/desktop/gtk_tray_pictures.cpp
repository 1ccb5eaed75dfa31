/*
 * Converts RGBA pictures into the two forms a tray reads: StatusNotifierItem pixmap arrays and PNG
 * bytes. An RgbaImage first becomes a GdkPixbuf through to_pixbuf, which is then scaled or
 * encoded; add_pixmap does the byte reordering for both pixmaps overloads. No state is kept
 * between calls.
 */
#include "shellkit/gtk/desktop/gtk_tray_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace shellkit::gtk {

namespace {

// Must stay in ascending order: the scaling loop stops at the first size that is not smaller than
// the picture.
constexpr std::array<int, 6> panel_sizes = {16, 22, 24, 32, 48, 64};

void add_pixmap(GVariantBuilder* builder, GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  std::vector<guchar> argb;
  argb.reserve(std::size_t(width) * std::size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are found by stride, since they may be padded at the end. RGBA 10, 20, 30, 128 goes
      // out as 128, 10, 20, 30; a picture without alpha gets 255.
      const guchar* p = pixels + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * channels;
      argb.push_back(channels == 4 ? p[3] : 255);
      argb.push_back(p[0]);
      argb.push_back(p[1]);
      argb.push_back(p[2]);
    }
  }
  g_variant_builder_add(builder, "(ii@ay)", width, height,
                        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1));
}

// A copy of picture (made RGBA) with the attention dot: a red disc, a
// third of the picture wide, ringed in white so it shows on any tile.
GObjectPtr<GdkPixbuf> with_attention_dot(GdkPixbuf* picture) {
  GObjectPtr<GdkPixbuf> copy(gdk_pixbuf_add_alpha(picture, FALSE, 0, 0, 0));
  if (!copy) {
    return copy;
  }
  const int width = gdk_pixbuf_get_width(copy.get());
  const int height = gdk_pixbuf_get_height(copy.get());
  const int stride = gdk_pixbuf_get_rowstride(copy.get());
  guchar* pixels = gdk_pixbuf_get_pixels(copy.get());
  // A 24 by 24 picture gets radius 4, centre (19.5, 3.5) and a ring of 1. The disc covers columns
  // 16 to 23 and rows 0 to 7, touching the top and right edges, where the ring is cut off. The
  // minimums keep the dot visible on tiny pictures.
  const double radius = std::max(2.0, std::min(width, height) / 6.0);
  const double cx = width - radius - 0.5;
  const double cy = radius - 0.5;
  const double ring = std::max(1.0, radius / 4.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double dx = x - cx;
      const double dy = y - cy;
      const double distance = std::sqrt(dx * dx + dy * dy);
      if (distance > radius + ring) {
        continue;
      }
      guchar* p = pixels + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * 4;
      const bool inside = distance <= radius;
      p[0] = inside ? 0xe5 : 0xff;
      p[1] = inside ? 0x2e : 0xff;
      p[2] = inside ? 0x2e : 0xff;
      p[3] = 0xff;
    }
  }
  return copy;
}

}  // namespace

GVariant* pixmaps(const std::vector<GObjectPtr<GdkPixbuf>>& pictures, bool with_dot) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& picture : pictures) {
    if (with_dot) {
      if (const auto marked = with_attention_dot(picture.get())) {
        add_pixmap(&builder, marked.get());
      }
    } else {
      add_pixmap(&builder, picture.get());
    }
  }
  return g_variant_builder_end(&builder);
}

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
  // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the copy, so image
  // need not outlive the result. Rows are taken as packed, four bytes a pixel.
  auto* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                         int(image.height), int(image.width) * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

GVariant* pixmaps(const std::optional<RgbaImage>& picture) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (picture && !picture->rgba.empty()) {
    const auto original = to_pixbuf(*picture);
    add_pixmap(&builder, original.get());
    const int longest = int(std::max(picture->width, picture->height));
    // A 32 by 32 picture gets copies at 16, 22 and 24 after the original; nothing is scaled up.
    for (const int size : panel_sizes) {
      if (size >= longest) {
        break;
      }
      // The longer side becomes size and the other keeps the proportion: 256 by 128 at 16 gives 16
      // by 8. At 100 by 3 the height would round down to 0, which the minimum makes 1.
      const int w = std::max(1, int(picture->width) * size / longest);
      const int h = std::max(1, int(picture->height) * size / longest);
      GObjectPtr<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(original.get(), w, h, GDK_INTERP_BILINEAR));
      if (scaled) {
        add_pixmap(&builder, scaled.get());
      }
    }
  }
  return g_variant_builder_end(&builder);
}

std::vector<guchar> png_bytes(const RgbaImage& image) {
  gchar* buffer = nullptr;
  gsize size = 0;
  const auto pixbuf = to_pixbuf(image);
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr)) {
    return {};
  }
  std::vector<guchar> bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

}  // namespace shellkit::gtk
