#pragma once
// The desktop's displays as the framework sees them: physical rectangles
// (GDK's application pixels times the monitor's scale factor).

#include <optional>
#include <vector>

#include "shellkit/app/backend.h"

namespace shellkit::gtk {

// UI thread only. Fails when there is no default display.
Result<std::vector<Display>> list_displays();
// The display the desktop marks as primary, else the first one; nullopt
// when there is no display at all.
Result<std::optional<Display>> primary_display();

// The pointer's position on the desktop, physical pixels.
Result<Position> cursor_position();

// Whether the display lets the application place its windows: X11 does;
// Wayland, where GTK picks it when WAYLAND_DISPLAY is set, leaves placing
// to the compositor (moves do nothing, positions read back are 0).
bool display_places_windows();

}  // namespace shellkit::gtk
