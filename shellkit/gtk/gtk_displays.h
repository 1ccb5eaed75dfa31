#pragma once
// The desktop's displays as the framework sees them: physical rectangles
// (GDK's application pixels times the monitor's scale factor).

#include <optional>
#include <vector>

#include "shellkit/backend.h"

namespace shellkit::gtk {

// UI thread only. Fails when there is no default display.
Result<std::vector<Display>> list_displays();
// The display the desktop marks as primary, else the first one; nullopt
// when there is no display at all.
Result<std::optional<Display>> primary_display();

}  // namespace shellkit::gtk
