/*
 * Changes a window's zoom and remembers the level under its label. zoom_by works out the next
 * level from the table and hands it to apply_zoom, which sets the web view first and records the
 * level only on success. The table locks its mutex inside each operation.
 */
#include "src/menu/zoom.h"

#include <algorithm>

namespace kestrune {

std::optional<std::uint64_t> ZoomTable::get(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  // The map's transparent comparison allows a lookup by string_view without building a string.
  auto it = m_levels.find(label);
  return it == m_levels.end() ? std::nullopt : std::optional(it->second);
}

void ZoomTable::set(std::string_view label, std::uint64_t level) {
  std::lock_guard lock(m_mutex);
  m_levels.insert_or_assign(std::string(label), level);
}

void ZoomTable::remove(std::string_view label) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_levels.find(label); it != m_levels.end()) {
    m_levels.erase(it);
  }
}

ZoomTable& WEBVIEW_ZOOM_MILLI() {
  static ZoomTable table;
  return table;
}

void apply_zoom(const shellkit::Window& window, std::uint64_t level) {
  level = std::clamp(level, zoom_min_milli, zoom_max_milli);
  // The web view changes outside the table's lock.
  if (!window.set_zoom(static_cast<double>(level) / 1000.0)) {
    return;
  }
  WEBVIEW_ZOOM_MILLI().set(window.label(), level);
}

void zoom_by(const shellkit::Window& window, std::int64_t step) {
  const auto current = static_cast<std::int64_t>(WEBVIEW_ZOOM_MILLI().get(window.label()).value_or(zoom_default_milli));
  // Saturating: no step, however large, wraps around.
  std::int64_t next = 0;
  // With 1000 recorded and the largest int64 as step, the sum overflows and next becomes 3000; a
  // negative overflow gives 500.
  if (__builtin_add_overflow(current, step, &next)) {
    next = step > 0 ? static_cast<std::int64_t>(zoom_max_milli) : static_cast<std::int64_t>(zoom_min_milli);
  }
  next = std::clamp(next, static_cast<std::int64_t>(zoom_min_milli), static_cast<std::int64_t>(zoom_max_milli));
  apply_zoom(window, static_cast<std::uint64_t>(next));
}

void remove_zoom(std::string_view label) { WEBVIEW_ZOOM_MILLI().remove(label); }

}  // namespace kestrune
