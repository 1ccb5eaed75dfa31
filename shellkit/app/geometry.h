#pragma once
// Window and display geometry. Physical values are device pixels in the
// desktop's coordinate space; logical values are physical / scale factor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  // The part of rect that windows may cover (without panels and docks),
  // physical; empty when the desktop does not say, and then all of rect.
  Rect work_area{};
  friend bool operator==(const Display&, const Display&) = default;
};

// The display's work area, or its whole rectangle when it has none.
Rect usable_area(const Display& display);

// The room a window frame takes around the inner area when the real frame
// is not known yet (before the window manager framed the window): a title bar.
inline constexpr LogicalSize assumed_frame{0, 40};

// A window's inner size and minimum inner size on a display. The request
// stays as it is when it fits the room (the work area less the frame);
// otherwise it shrinks, keeping its aspect as far as the minimum allows and
// never beyond the room. The minimum gives way where the room is smaller.
// Logical units, whole numbers.
struct FittedSize {
  LogicalSize size;
  LogicalSize minimum;
  friend bool operator==(const FittedSize&, const FittedSize&) = default;
};
FittedSize fit_to_display(LogicalSize requested, LogicalSize minimum, const Display& display,
                          LogicalSize frame = assumed_frame);

// The display a window whose top-left corner is at the physical point lands
// on: the one holding the point, else the primary (index), else the first;
// nullptr without displays.
const Display* display_at(const std::vector<Display>& displays, Position point, std::optional<std::size_t> primary);

// The physical origin that keeps a frame of that size inside the area, as
// near to the requested origin as it can (the top-left corner wins when the
// frame is larger than the area).
Position keep_inside(Position origin, Size frame, const Rect& area);

// True when the two rectangles share at least one pixel. Empty rectangles
// touch nothing. Computed in 64 bits, so no input overflows.
bool rects_touch(const Rect& a, const Rect& b);

}  // namespace shellkit
