#include "shellkit/gtk/window/gtk_tab_focus.h"

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/window/gtk_window_scripts.h"

namespace shellkit::gtk {

namespace {

// The shell's own script world: the page's scripts do not see its names.
constexpr const char* world_name = "kestrune-shell";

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

void on_page_focused(GObject* source, GAsyncResult* result, gpointer) {
  GError* raw_error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
  // A page between loads has nothing to focus; the page as a whole keeps
  // the keyboard.
  GErrorPtr error(raw_error);
  if (value != nullptr) {
    g_object_unref(value);
  }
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
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // The engine hands a function no booleans: the edge by its name.
    g_variant_dict_insert_value(&arguments, "edge",
                                g_variant_new_string(direction == GTK_DIR_TAB_BACKWARD ? "last" : "first"));
    const GVariantPtr argument_values = sink(g_variant_dict_end(&arguments));  // the engine only reads them
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(view), scripts::tab_entry.data(), static_cast<gssize>(scripts::tab_entry.size()),
        argument_values.get(), world_name, nullptr, self->m_cancellable.get(), on_page_focused, nullptr);
    return TRUE;
  });
}

}  // namespace shellkit::gtk
