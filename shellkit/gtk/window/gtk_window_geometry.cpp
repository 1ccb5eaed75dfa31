// The window's geometry: its minimized and maximized states, its size and
// position (physical pixels outside, logical ones to GTK), and where its web
// view sits inside it.

#include "shellkit/gtk/window/gtk_window.h"

#include <algorithm>

#include "shellkit/gtk/window/gtk_window_common.h"

namespace shellkit::gtk {

namespace {
using window_common::to_logical;
using window_common::to_physical;
using window_common::window_gone;
}  // namespace

// Converts between the framework's physical pixels and GTK's logical units by the window's integer
// scale, and reads or changes the window's state. Each public method first checks that the window
// still exists and returns an error otherwise. A resize or move goes to GTK and is also stored in
// m_requested_size or m_requested_position. The getters prefer these stored values until one idle
// callback clears both, so calls made in a row build on each other.
Status NativeWindow::minimize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_iconify(gtk_window());
  return {};
}

Status NativeWindow::unminimize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_deiconify(gtk_window());
  return {};
}

Status NativeWindow::request_attention(bool on) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  // The urgency hint on X11 (_NET_WM_STATE_DEMANDS_ATTENTION through the
  // window manager); GTK 3 on Wayland has no counterpart and ignores it.
  gtk_window_set_urgency_hint(gtk_window(), on ? TRUE : FALSE);
  return {};
}

Result<bool> NativeWindow::is_minimized() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return iconified();
}

// A window that is not realized has no GdkWindow and counts as not minimized. The flag is the
// state GDK last recorded, so it can lag behind a minimize() that was only just asked for.
bool NativeWindow::iconified() const {
  GdkWindow* gdk_window = gtk_widget_get_window(m_window.get());
  return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Status NativeWindow::maximize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  gtk_window_maximize(gtk_window());
  return {};
}

Status NativeWindow::toggle_maximize() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  if (gtk_window_is_maximized(gtk_window())) {
    gtk_window_unmaximize(gtk_window());
  } else {
    gtk_window_maximize(gtk_window());
  }
  return {};
}

Result<bool> NativeWindow::is_maximized() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return gtk_window_is_maximized(gtk_window()) != FALSE;
}

// Geometry requests reach the window manager asynchronously. Until the
// current burst of calls ends, later calls see the position and size asked
// for rather than stale ones, so "resize, move, centre" composes.
void NativeWindow::remember_request(std::optional<Logical>& slot, Logical value) {
  // The newest value wins, while a non-zero m_forget_requests means an idle callback is already
  // pending, so a burst schedules just one for both slots.
  slot = value;
  if (m_forget_requests == 0) {
    // The callback holds a bare pointer to this window, so the source must not outlive it;
    // m_forget_requests is the id needed to remove it.
    m_forget_requests = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<NativeWindow*>(data);
          self->m_requested_position.reset();
          self->m_requested_size.reset();
          // Returning G_SOURCE_REMOVE ends the source, so its id has to be cleared too. Otherwise
          // the next burst would schedule nothing and its requested values would never be dropped.
          self->m_forget_requests = 0;
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

NativeWindow::Logical NativeWindow::client_size() const {
  if (m_requested_size) {
    return *m_requested_size;
  }
  Logical size;
  gtk_window_get_size(gtk_window(), &size.first, &size.second);
  return size;
}

// Gives the total for both sides of each axis, not one border: an 810x640 frame around an 800x600
// window yields {10, 40}. Before the window is realized there is no frame to measure, and the
// result is zero.
NativeWindow::Logical NativeWindow::decorations() const {
  GdkWindow* gdk_window = gtk_widget_get_window(m_window.get());
  if (gdk_window == nullptr) {
    return {0, 0};
  }
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk_window, &frame);
  return {std::max(0, frame.width - gdk_window_get_width(gdk_window)),
          std::max(0, frame.height - gdk_window_get_height(gdk_window))};
}

// Tries the pending request first, then the frame GDK reports, and GTK's own position only while
// no GdkWindow exists.
NativeWindow::Logical NativeWindow::frame_origin() const {
  if (m_requested_position) {
    return *m_requested_position;
  }
  if (GdkWindow* gdk_window = gtk_widget_get_window(m_window.get()); gdk_window != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    return {frame.x, frame.y};
  }
  Logical origin;
  gtk_window_get_position(gtk_window(), &origin.first, &origin.second);
  return origin;
}

Result<Position> NativeWindow::outer_position() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  if (iconified() && m_reported_position) {
    // Already in physical pixels, so it is not multiplied by the scale.
    return *m_reported_position;  // where it was before it was iconified
  }
  const int s = scale();
  const auto [x, y] = frame_origin();
  return Position{x * s, y * s};
}

Result<Size> NativeWindow::outer_size() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  const int s = scale();
  const auto [width, height] = client_size();
  const auto [extra_width, extra_height] = decorations();
  // Adds in logical units and scales once: 800x600 with decorations of {10, 40} at scale 2 gives
  // 1620x1280.
  return Size{to_physical(width + extra_width, s), to_physical(height + extra_height, s)};
}

Result<Position> NativeWindow::inner_position() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  const int s = scale();
  // While a move is pending, GDK's origin still describes the old place, so the position is worked
  // out from the request below.
  if (GdkWindow* gdk_window = gtk_widget_get_window(m_window.get()); gdk_window != nullptr && !m_requested_position) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    return Position{x * s, y * s};
  }
  // Not placed yet: the frame's origin plus the decorations above and left of the content.
  const auto [x, y] = frame_origin();
  int left = 0;
  int top = 0;
  if (GdkWindow* gdk_window = gtk_widget_get_window(m_window.get()); gdk_window != nullptr) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
    // Both values come from the same old placement, so their difference holds after the move. With
    // the origin at (105, 235) and the frame at (100, 200), the offsets are 5 and 35; a pending
    // move to (300, 300) at scale 1 then gives (305, 335).
    left = std::max(0, origin_x - frame.x);
    top = std::max(0, origin_y - frame.y);
  }
  return Position{(x + left) * s, (y + top) * s};
}

Result<Size> NativeWindow::inner_size() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  const int s = scale();
  const auto [width, height] = client_size();
  return Size{to_physical(width, s), to_physical(height, s)};
}

Result<double> NativeWindow::scale_factor() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  return static_cast<double>(scale());
}

Status NativeWindow::set_inner_size(Size physical) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  const int s = scale();
  // The window manager keeps the minimum size; so does the size remembered here.
  const Logical size{std::max({1, m_min_size.first, to_logical(physical.width, s)}),
                     std::max({1, m_min_size.second, to_logical(physical.height, s)})};
  // The size is at least 1 because GTK rejects zero. At scale 2, 1001x701 becomes 500x350, and a
  // minimum width of 600 would raise that to 600x350.
  gtk_window_resize(gtk_window(), size.first, size.second);
  remember_request(m_requested_size, size);
  return {};
}

Status NativeWindow::set_outer_position(Position physical) {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  const int s = scale();
  // The division truncates toward zero, so at scale 2 a physical x of -3 becomes -1.
  move_frame({to_logical(physical.x, s), to_logical(physical.y, s)});
  return {};
}

void NativeWindow::move_frame(Logical origin) {
  gtk_window_move(gtk_window(), origin.first, origin.second);
  remember_request(m_requested_position, origin);
  // An explicit move replaces the place kept from hiding, which would otherwise bring the window
  // back to its old position.
  m_hidden_at.reset();
}

Status NativeWindow::center() {
  if (auto alive = require_alive(); !alive) {
    return alive;
  }
  GdkDisplay* display = gtk_widget_get_display(m_window.get());
  const auto [x, y] = frame_origin();
  // Picks the monitor by the frame's top left corner, pending moves included. The primary monitor
  // can be null as well, hence the last fallback to the first one listed.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) {
    monitor = gdk_display_get_primary_monitor(display);
  }
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (monitor == nullptr) {
    return std::unexpected("no display to centre on");
  }
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const auto [width, height] = client_size();
  const auto [extra_width, extra_height] = decorations();
  // Centres the whole frame, using a size requested just before. On a 1920x1080 monitor at (1920,
  // 0), an 810x640 frame lands at (2475, 220). An oversized frame gets a negative offset and
  // sticks out evenly on both sides.
  move_frame({area.x + (area.width - width - extra_width) / 2, area.y + (area.height - height - extra_height) / 2});
  return {};
}

Result<Rect> NativeWindow::web_view_bounds() const {
  if (gone()) {
    return std::unexpected(window_gone);
  }
  GtkWidget* view = GTK_WIDGET(m_view.get());
  int x = 0;
  int y = 0;
  // Relative to the window's own area, the one inner_position names.
  if (!gtk_widget_translate_coordinates(view, m_window.get(), 0, 0, &x, &y)) {
    // The translation fails when either widget is unrealized or they share no ancestor; the view
    // is then reported at the window's origin.
    x = 0;
    y = 0;
  }
  const int s = scale();
  return Rect{x * s, y * s, static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_width(view)) * s),
              static_cast<std::uint32_t>(std::max(0, gtk_widget_get_allocated_height(view)) * s)};
}

}  // namespace shellkit::gtk
