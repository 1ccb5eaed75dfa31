#pragma once
// Which display a window or a point is on.

#include <optional>
#include <vector>

#include "shellkit/app/geometry.h"

namespace shellkit::operations {

// The display that holds the point; none when no display does.
std::optional<Display> display_at(const std::vector<Display>& displays, Position point);

// The display a window is on: the one holding its centre, else the one it
// overlaps most; none when it touches no display.
std::optional<Display> display_of(const std::vector<Display>& displays, Position outer_position, Size outer_size);

}  // namespace shellkit::operations
