#pragma once
// A timestamp for focus requests made outside of any input event. Kept apart
// because the X11 headers it needs define macros (Status, ...) that clash
// with the framework's names.

#include <gtk/gtk.h>

namespace shellkit::gtk {

// The current event's time, else the X server's time for the window, which
// window managers accept where a zero timestamp would be refused.
guint32 focus_timestamp(GtkWidget* window);

}  // namespace shellkit::gtk
