#include "shellkit/gtk/window/gtk_tab_focus.h"

namespace shellkit::gtk {

namespace {

bool is_tab(const GdkEventKey* event) {
  return event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab;
}

}  // namespace

TabFocus::TabFocus(GtkWindow* window, WebKitWebView* view) : m_view(GTK_WIDGET(view)) {
  m_signals.emplace_back(view, "key-press-event", G_CALLBACK(on_view_key), this);
  m_signals.emplace_back(window, "key-press-event", G_CALLBACK(on_window_key), this);
}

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

}  // namespace shellkit::gtk
