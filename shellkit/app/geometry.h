#pragma once
// Window and display geometry. Physical values are device pixels in the
// desktop's coordinate space; logical values are physical / scale factor.

#include <cstdint>
#include <string>

namespace shellkit {

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct Display {
  std::string name;
  Rect rect;  // physical position and size
  double scale_factor = 1.0;
  friend bool operator==(const Display&, const Display&) = default;
};

// True when the two rectangles share at least one pixel. Empty rectangles
// touch nothing. Computed in 64 bits, so no input overflows.
bool rects_touch(const Rect& a, const Rect& b);

}  // namespace shellkit
