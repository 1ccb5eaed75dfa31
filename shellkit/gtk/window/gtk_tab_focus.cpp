#include "shellkit/gtk/window/gtk_tab_focus.h"

#include "shellkit/gtk/bridge/gtk_page_relay.h"
#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/window/gtk_window_scripts.h"

namespace shellkit::gtk {

namespace {

// The shell's own script world: the page's scripts do not see its names.
constexpr const char* world_name = "shellkit-shell";

bool is_tab(const GdkEventKey* event) {
  return event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab;
}

// Whether the event being handled now is a press of Tab (Shift+Tab): the
// focus moves because of the key, not because the window was shown.
bool handling_tab_press() {
  GdkEvent* event = gtk_get_current_event();
  if (event == nullptr) {
    return false;
  }
  const bool tab = event->type == GDK_KEY_PRESS && is_tab(&event->key);
  gdk_event_free(event);
  return tab;
}

}  // namespace

TabFocus::TabFocus(GtkWindow* window, WebKitWebView* view)
    : m_view(GTK_WIDGET(view)), m_cancellable(adopt(g_cancellable_new())) {
  m_signals.emplace_back(view, "key-press-event", G_CALLBACK(on_view_key), this);
  m_signals.emplace_back(view, "focus", G_CALLBACK(on_view_focus), this);
  m_signals.emplace_back(window, "key-press-event", G_CALLBACK(on_window_key), this);
}

TabFocus::~TabFocus() { g_cancellable_cancel(m_cancellable.get()); }

gboolean TabFocus::on_view_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<TabFocus*>(data);
  if (is_tab(event)) {
    self->m_page_tab_time = event->time;
    self->m_page_had_tab = true;
  }
  return FALSE;  // the page gets the key
}

gboolean TabFocus::on_window_key(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<TabFocus*>(data);
  // The window sees every key press first: a fresh one, or one the page
  // had and handed back. Handed back after the focus left the page, the
  // page already moved it.
  return is_tab(event) && self->m_page_had_tab && event->time == self->m_page_tab_time &&
                 gtk_window_get_focus(GTK_WINDOW(window)) != self->m_view
             ? TRUE
             : FALSE;
}

gboolean TabFocus::on_view_focus(GtkWidget* view, GtkDirectionType direction, gpointer data) {
  auto* self = static_cast<TabFocus*>(data);
  return guarded_or<gboolean>("page focus", FALSE, [&]() -> gboolean {
    // Within the page, or out of it, the engine and the window's own
    // handling move the keyboard.
    if (gtk_widget_has_focus(view) || (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) ||
        !handling_tab_press()) {
      return FALSE;
    }
    gtk_widget_grab_focus(view);
    // The engine hands a function no booleans: the edge by its name. A page
    // between loads has nothing to focus; the page as a whole keeps the keyboard.
    call_script_function(WEBKIT_WEB_VIEW(view), scripts::tab_entry, world_name, "edge",
                         direction == GTK_DIR_TAB_BACKWARD ? "last" : "first", self->m_cancellable.get());
    return TRUE;
  });
}

}  // namespace shellkit::gtk
