#pragma once
// Tab and Shift+Tab between a window's page and the bars around it, one
// step per key press, each step landing on something that shows it has the
// keyboard.
//
// Out of the page: when the page's last (or first) element passes the
// keyboard on, the engine moves the focus to the next widget itself and
// then hands the same key press back to the window as one it did not
// handle, whose own Tab binding would move the focus a second time (from
// the page straight to the bar's second button). That second move is
// dropped: a key press the page already had does not move the focus again
// once the focus has left the page.
//
// Into the page: the engine takes the keyboard for the page as a whole,
// with no element focused, so the next Tab would only reach the page's
// first element. A Tab (Shift+Tab) that brings the keyboard into the page
// hands it on to the page's first (last) element in the page's Tab order,
// with its focus ring, as a browser does.
//
// UI thread. Lives no longer than the window and its view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

class TabFocus {
 public:
  TabFocus(GtkWindow* window, WebKitWebView* view);
  ~TabFocus();
  TabFocus(const TabFocus&) = delete;
  TabFocus& operator=(const TabFocus&) = delete;

 private:
  static gboolean on_view_key(GtkWidget* view, GdkEventKey* event, gpointer self);
  static gboolean on_window_key(GtkWidget* window, GdkEventKey* event, gpointer self);
  static gboolean on_view_focus(GtkWidget* view, GtkDirectionType direction, gpointer self);

  GtkWidget* m_view;
  guint32 m_page_tab_time = 0;  // the time of the last Tab press the page got
  bool m_page_had_tab = false;
  GObjectPtr<GCancellable> m_cancellable;  // the page-side focus calls still running
  std::vector<SignalConnection> m_signals;
};

}  // namespace shellkit::gtk
