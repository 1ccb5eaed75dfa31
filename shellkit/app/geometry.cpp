#include "shellkit/app/geometry.h"

namespace shellkit {

bool rects_touch(const Rect& a, const Rect& b) {
  if (a.width == 0 || a.height == 0 || b.width == 0 || b.height == 0) {
    return false;
  }
  const std::int64_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
  return ax + a.width > bx && bx + b.width > ax && by + b.height > ay && ay + a.height > by;
}

}  // namespace shellkit
