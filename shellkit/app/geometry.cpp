/*
 * Turns a display's physical rectangles into limits for window sizes and origins. fit_to_display
 * works in logical units: it divides the usable area by the scale factor, takes off the frame and
 * shrinks the request into what is left. display_at and keep_inside stay in physical pixels, and
 * display_at finds a point by testing a one-pixel rectangle with rects_touch.
 */
#include "shellkit/app/geometry.h"

#include <algorithm>
#include <cmath>

namespace shellkit {

bool rects_touch(const Rect& a, const Rect& b) {
  if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) {
    return false;
  }
  // The comparisons are strict, so rectangles that only share an edge do not touch: x 0 with width
  // 100 misses x 100.
  const std::int64_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
  return ax + a.width > bx && bx + b.width > ax && by + b.height > ay && ay + a.height > by;
}

Rect usable_area(const Display& display) {
  return display.work_area.width > 0 && display.work_area.height > 0 ? display.work_area : display.rect;
}

FittedSize fit_to_display(LogicalSize requested, LogicalSize minimum, const Display& display, LogicalSize frame) {
  const double scale = display.scale_factor > 0 ? display.scale_factor : 1.0;
  const Rect area = usable_area(display);
  // An area of 1920x1040 at scale 2 with a 0x40 frame leaves 960x480. The lower limit of 1 keeps
  // the divisions and clamps below valid when the frame is larger than the area.
  const LogicalSize room{std::max(1.0, std::floor(area.width / scale - frame.width)),
                         std::max(1.0, std::floor(area.height / scale - frame.height))};
  // Capping the minimum at the room keeps the lower bound of std::clamp from passing the upper
  // one, which would be undefined behaviour.
  const LogicalSize floor_size{std::min(minimum.width, room.width), std::min(minimum.height, room.height)};
  LogicalSize size{std::max(1.0, std::round(requested.width)), std::max(1.0, std::round(requested.height))};
  if (size.width > room.width || size.height > room.height) {
    // The tighter axis sets the factor: 1200x800 in a room of 960x480 gives min(0.8, 0.6), so
    // 720x480.
    const double factor = std::min(room.width / size.width, room.height / size.height);
    size = {std::floor(size.width * factor), std::floor(size.height * factor)};
  }
  size = {std::clamp(size.width, floor_size.width, room.width),
          std::clamp(size.height, floor_size.height, room.height)};
  return {size, floor_size};
}

const Display* display_at(const std::vector<Display>& displays, Position point, std::optional<std::size_t> primary) {
  for (const auto& d : displays) {
    if (rects_touch(d.rect, Rect{point.x, point.y, 1, 1})) {
      // The pointer refers into the caller's vector and is valid only as long as that element is.
      return &d;
    }
  }
  if (primary && *primary < displays.size()) {
    return &displays[*primary];
  }
  return displays.empty() ? nullptr : &displays.front();
}

Position keep_inside(Position origin, Size frame, const Rect& area) {
  const auto axis = [](std::int64_t at, std::int64_t length, std::int64_t start, std::int64_t span) {
    const std::int64_t end = start + span;
    if (at + length > end) {
      at = end - length;
    }
    // Applied after the pull back from the far edge, so the start wins when the frame is longer
    // than the span.
    return static_cast<std::int32_t>(std::max(at, start));
  };
  return Position{axis(origin.x, frame.width, area.x, area.width), axis(origin.y, frame.height, area.y, area.height)};
}

}  // namespace shellkit
