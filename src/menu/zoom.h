#pragma once
// Per-window zoom in thousandths of natural size, remembered per label for the
// life of the process.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/window.h"

namespace kestrune {

inline constexpr std::uint64_t zoom_default_milli = 1000;
inline constexpr std::uint64_t zoom_min_milli = 500;
inline constexpr std::uint64_t zoom_max_milli = 3000;
inline constexpr std::int64_t zoom_step_milli = 100;

// The last level applied to each window's web view, by label. Every stored
// level lies in 500..3000; a label is present only after a level took effect.
class ZoomTable {
 public:
  std::optional<std::uint64_t> get(std::string_view label) const;
  void set(std::string_view label, std::uint64_t level);
  void remove(std::string_view label);

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::uint64_t, std::less<>> m_levels;
};

// The process-wide table, created on first use.
ZoomTable& WEBVIEW_ZOOM_MILLI();

// Clamps to 500..3000, sets the web view's factor and records the level; a
// failing setter leaves the table as it was. UI thread.
void apply_zoom(const shellkit::Window& window, std::uint64_t level);
// Steps from the recorded level (1000 when none), clamped. UI thread.
void zoom_by(const shellkit::Window& window, std::int64_t step);
void remove_zoom(std::string_view label);

}  // namespace kestrune
