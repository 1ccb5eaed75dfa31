/*
 * Tries the current event's time, then the server's for an X11 window, and falls back to
 * GDK_CURRENT_TIME, as for a widget not yet realized.
 */
#include "shellkit/gtk/window/gtk_focus_time.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace shellkit::gtk {

guint32 focus_timestamp(GtkWidget* window) {
  const guint32 now = gtk_get_current_event_time();
  if (now != GDK_CURRENT_TIME) {
    return now;
  }
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    // Waits for an answer from the X server.
    return gdk_x11_get_server_time(gdk_window);
  }
#endif
  return GDK_CURRENT_TIME;
}

}  // namespace shellkit::gtk
