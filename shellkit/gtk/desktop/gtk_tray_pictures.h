#pragma once
// A tray icon's pictures in the forms the desktop's tray reads them.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <optional>
#include <vector>

#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/image/image.h"

namespace shellkit::gtk {

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image);

// The picture as a PNG file's bytes; empty when it cannot be written.
std::vector<guchar> png_bytes(const RgbaImage& image);

// StatusNotifierItem pixmaps, a(iiay) (width, height, ARGB32 in network byte
// order): the picture as given and smaller copies at the panel sizes 16 to
// 64; an empty array for none. Floating.
GVariant* pixmaps(const std::optional<RgbaImage>& picture);

// The same for pictures at their own sizes; with_dot marks each with the
// attention dot (a red disc in the top right corner). Floating.
GVariant* pixmaps(const std::vector<GObjectPtr<GdkPixbuf>>& pictures, bool with_dot);

}  // namespace shellkit::gtk
