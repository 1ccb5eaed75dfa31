/*
 * Finds the display a point or a window lies on by plain rectangle arithmetic over the caller's
 * list. display_at takes the first display whose rectangle holds the point. display_of tries the
 * window's centre the same way, and compares overlap areas only when no display holds the centre.
 */
#include "shellkit/operations/monitors.h"

#include <algorithm>
#include <cstdint>

namespace shellkit::operations {

namespace {

// Right and bottom edges are outside: a display at x 0 with width 1920 holds 1919, and 1920 falls
// to its neighbour.
bool holds(const Rect& r, std::int64_t x, std::int64_t y) {
  return x >= r.x && y >= r.y && x < std::int64_t{r.x} + r.width && y < std::int64_t{r.y} + r.height;
}

std::int64_t overlap(const Rect& a, const Rect& b) {
  const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  // Both sides are tested before multiplying, since two negative spans would give a positive area.
  return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

}  // namespace

std::optional<Display> display_at(const std::vector<Display>& displays, Position point) {
  for (const auto& d : displays) {
    if (holds(d.rect, point.x, point.y)) {
      return d;
    }
  }
  return std::nullopt;
}

std::optional<Display> display_of(const std::vector<Display>& displays, Position outer_position, Size outer_size) {
  const std::int64_t cx = std::int64_t{outer_position.x} + outer_size.width / 2;
  const std::int64_t cy = std::int64_t{outer_position.y} + outer_size.height / 2;
  for (const auto& d : displays) {
    if (holds(d.rect, cx, cy)) {
      return d;
    }
  }
  const Rect window{outer_position.x, outer_position.y, outer_size.width, outer_size.height};
  const Display* best = nullptr;
  std::int64_t best_area = 0;
  for (const auto& d : displays) {
    // Strictly greater, so a tie keeps the earlier display and zero overlap picks none.
    if (const auto area = overlap(window, d.rect); area > best_area) {
      best = &d;
      best_area = area;
    }
  }
  return best ? std::optional<Display>(*best) : std::nullopt;
}

}  // namespace shellkit::operations
