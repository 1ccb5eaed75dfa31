#pragma once
// A window's find bar: a search entry above the page, with the number of
// matches, driving the web view's find controller. Enter and Shift+Enter
// (or the arrows beside the entry) go to the next and previous match,
// Escape or the close button end the search and give the keyboard back to
// the page.
//
// UI thread only. Lives as long as its window; the widget belongs to the
// container it is packed into.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

class FindBar {
 public:
  FindBar(WebKitWebView* view, FindBarTexts texts, bool trace);
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar, for the caller to pack above the page.
  GtkWidget* widget() const { return m_bar.get(); }
  void set_texts(FindBarTexts texts);
  // Shows the bar with the keyboard in the entry and its text selected.
  void open();

 private:
  static void on_search_changed(GtkSearchEntry* entry, gpointer self);
  static void on_activate(GtkEntry* entry, gpointer self);
  static gboolean on_key_press(GtkWidget* entry, GdkEventKey* event, gpointer self);
  static void on_next(GtkWidget* source, gpointer self);
  static void on_previous(GtkWidget* source, gpointer self);
  static void on_mode_changed(GObject* bar, GParamSpec* property, gpointer self);
  static void on_counted(WebKitFindController* controller, guint count, gpointer self);
  static void on_not_found(WebKitFindController* controller, gpointer self);

  void search();
  void next();
  void previous();
  // The closed bar leaves nothing highlighted and the keyboard with the page.
  void closed();
  void show_count(std::optional<guint> count);
  void trace(const std::string& line) const;

  WebKitWebView* m_view;  // the window's, which outlives the bar's signals
  WebKitFindController* m_controller;
  GObjectPtr<GtkWidget> m_bar;
  GtkWidget* m_entry = nullptr;     // owned by m_bar
  GtkWidget* m_count = nullptr;     // owned by m_bar
  GtkWidget* m_previous = nullptr;  // owned by m_bar
  GtkWidget* m_next = nullptr;      // owned by m_bar
  GtkWidget* m_close = nullptr;     // the search bar's own, owned by it
  FindBarTexts m_texts;
  std::string m_searched;  // the text of the current search, "" when none
  bool m_active = false;   // the controller holds m_searched's search
  bool m_trace = false;
  std::vector<SignalConnection> m_signals;
};

}  // namespace shellkit::gtk
