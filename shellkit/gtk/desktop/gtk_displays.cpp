/*
 * Describes monitors and the pointer by querying GDK's default display afresh on each call, with
 * no state kept in between. The listing functions and the pointer query fail with an error when
 * there is no display connection. GDK reports application pixels, so to_display() and
 * cursor_position() multiply by the scale of the monitor concerned to get physical ones.
 */
#include "shellkit/gtk/desktop/gtk_displays.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace shellkit::gtk {

namespace {

// The index serves only to name a monitor without a model. At scale 2, a 1920x1080 monitor at x =
// 1920 becomes 3840x2160 at x = 3840. Origins may be negative and stay so; sizes are held at zero
// or more before the conversion to unsigned.
Display to_display(GdkMonitor* monitor, int index) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  const char* model = gdk_monitor_get_model(monitor);
  Display display;
  display.name = model != nullptr && *model != '\0' ? model : "monitor-" + std::to_string(index);
  display.rect = Rect{area.x * scale, area.y * scale, static_cast<std::uint32_t>(std::max(0, area.width) * scale),
                      static_cast<std::uint32_t>(std::max(0, area.height) * scale)};
  display.scale_factor = scale;
  GdkRectangle work{};
  gdk_monitor_get_workarea(monitor, &work);
  display.work_area = Rect{work.x * scale, work.y * scale, static_cast<std::uint32_t>(std::max(0, work.width) * scale),
                           static_cast<std::uint32_t>(std::max(0, work.height) * scale)};
  return display;
}

// The pointer stays GDK's own, so callers must not release it.
Result<GdkDisplay*> default_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    return std::unexpected("no display connection");
  }
  return display;
}

}  // namespace

Result<std::vector<Display>> list_displays() {
  const auto display = default_display();
  if (!display) {
    return std::unexpected(display.error());
  }
  std::vector<Display> displays;
  const int count = gdk_display_get_n_monitors(*display);
  for (int index = 0; index < count; ++index) {
    // A monitor that GDK does not return is skipped without renumbering the rest.
    if (GdkMonitor* monitor = gdk_display_get_monitor(*display, index); monitor != nullptr) {
      displays.push_back(to_display(monitor, index));
    }
  }
  return displays;
}

Result<std::optional<Display>> primary_display() {
  const auto display = default_display();
  if (!display) {
    return std::unexpected(display.error());
  }
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(*display); primary != nullptr) {
    // Looks up the primary's index so that a monitor without a model gets the same "monitor-N"
    // name here as in list_displays().
    for (int index = 0; index < gdk_display_get_n_monitors(*display); ++index) {
      if (gdk_display_get_monitor(*display, index) == primary) {
        return to_display(primary, index);
      }
    }
    return to_display(primary, 0);
  }
  // GDK may know no primary monitor, as is usual on Wayland.
  if (gdk_display_get_n_monitors(*display) > 0) {
    return to_display(gdk_display_get_monitor(*display, 0), 0);
  }
  // A connection without monitors is a success with an empty value, unlike the error for having no
  // connection.
  return std::optional<Display>{};
}

Result<Position> cursor_position() {
  const auto display = default_display();
  if (!display) {
    return std::unexpected(display.error());
  }
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(*display));
  if (pointer == nullptr) {
    return std::unexpected("no pointer");
  }
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The scale comes from the monitor under the pointer: (100, 50) at scale 2 gives (200, 100).
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(*display, x, y);
  const int scale = monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  return Position{x * scale, y * scale};
}

bool display_places_windows() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  // GTK can be built with several backends, so X11 support at compile time is not enough and the
  // running display is checked too.
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

}  // namespace shellkit::gtk
