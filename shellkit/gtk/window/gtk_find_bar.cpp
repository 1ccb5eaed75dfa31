#include "shellkit/gtk/window/gtk_find_bar.h"

#include <cstdio>
#include <utility>

#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

// Used for both the count and the search, which must agree on what a match is for the number to
// fit the highlights.
constexpr guint find_options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr char count_placeholder[] = "{count}";

// Taking no focus on click leaves the keyboard in the entry, so Enter and typing go on working
// after an arrow is clicked.
GtkWidget* arrow_button(const char* icon) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

// An icon-only button says what it does to screen readers and on hover.
void name_button(GtkWidget* button, const std::string& name) {
  // The close button is null when find_close_button did not come upon one.
  if (button == nullptr) {
    return;
  }
  atk_object_set_name(gtk_widget_get_accessible(button), name.c_str());
  gtk_widget_set_tooltip_text(button, name.c_str());
}

// The search bar's own close button, which it does not hand out: the one
// button among its internal children that is not in the row we gave it.
GtkWidget* find_close_button(GtkWidget* widget, GtkWidget* row) {
  // Our row is skipped with all it holds, or an arrow button could be taken for the close button.
  if (widget == row) {
    return nullptr;
  }
  if (GTK_IS_BUTTON(widget)) {
    return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) {
    return nullptr;
  }
  struct Search {
    GtkWidget* row;
    GtkWidget* found = nullptr;
  } search{row};
  // forall also visits a container's internal children, which foreach leaves out. It cannot be
  // stopped early, so once a button is found the callback passes over the rest.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* state = static_cast<Search*>(data);
        if (state->found == nullptr) {
          state->found = find_close_button(child, state->row);
        }
      },
      &search);
  return search.found;
}

// The search bar's revealer, which it does not hand out either.
GtkWidget* find_revealer(GtkWidget* widget) {
  if (GTK_IS_REVEALER(widget)) {
    return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) {
    return nullptr;
  }
  GtkWidget* found = nullptr;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) {
        auto* result = static_cast<GtkWidget**>(data);
        if (*result == nullptr) {
          *result = find_revealer(child);
        }
      },
      &found);
  return found;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, FindBarTexts texts, bool trace)
    : m_view(view), m_controller(webkit_web_view_get_find_controller(view)), m_texts(std::move(texts)), m_trace(trace) {
  // Our own reference; the container it is packed into takes another.
  m_bar = adopt(GTK_WIDGET(g_object_ref_sink(gtk_search_bar_new())));
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  m_entry = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 30);
  m_previous = arrow_button("go-up-symbolic");
  m_next = arrow_button("go-down-symbolic");
  m_count = gtk_label_new("");
  gtk_label_set_width_chars(GTK_LABEL(m_count), 14);
  gtk_label_set_xalign(GTK_LABEL(m_count), 0);
  gtk_box_pack_start(GTK_BOX(row), m_entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), m_previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), m_next, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), m_count, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(m_bar.get()), row);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(m_bar.get()), GTK_ENTRY(m_entry));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(m_bar.get()), TRUE);
  m_close = find_close_button(m_bar.get(), row);
  // Shown and hidden at once, not slid in and out: while sliding, the
  // entry holds the keyboard without being on screen (realized), and GTK
  // complains of every key that reaches it then, from the first typed
  // after Ctrl+F to the Escape that closes the bar.
  if (GtkWidget* revealer = find_revealer(m_bar.get()); revealer != nullptr) {
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_NONE);
    gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), 0);
  }
  gtk_widget_show_all(row);
  set_texts(m_texts);

  m_signals.emplace_back(m_entry, "search-changed", G_CALLBACK(on_search_changed), this);
  m_signals.emplace_back(m_entry, "activate", G_CALLBACK(on_activate), this);
  m_signals.emplace_back(m_entry, "key-press-event", G_CALLBACK(on_key_press), this);
  m_signals.emplace_back(m_entry, "next-match", G_CALLBACK(on_next), this);
  m_signals.emplace_back(m_entry, "previous-match", G_CALLBACK(on_previous), this);
  m_signals.emplace_back(m_next, "clicked", G_CALLBACK(on_next), this);
  m_signals.emplace_back(m_previous, "clicked", G_CALLBACK(on_previous), this);
  m_signals.emplace_back(m_bar.get(), "notify::search-mode-enabled", G_CALLBACK(on_mode_changed), this);
  m_signals.emplace_back(m_controller, "counted-matches", G_CALLBACK(on_counted), this);
  m_signals.emplace_back(m_controller, "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

void FindBar::set_texts(FindBarTexts texts) {
  m_texts = std::move(texts);
  gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), m_texts.placeholder.c_str());
  atk_object_set_name(gtk_widget_get_accessible(m_entry), m_texts.placeholder.c_str());
  name_button(m_previous, m_texts.previous);
  name_button(m_next, m_texts.next);
  name_button(m_close, m_texts.close);
}

void FindBar::open() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(m_bar.get()), TRUE);
  gtk_widget_grab_focus(m_entry);
  // Not searched again here: the page's selection moving to a match takes
  // the primary selection, and with it the entry's selection, which typing
  // is meant to replace. Enter searches again.
  gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
}

// Reads the entry afresh. Empty text ends the controller's search and blanks the count, and next
// and previous then find m_searched empty and do not step.
void FindBar::search() {
  m_searched = gtk_entry_get_text(GTK_ENTRY(m_entry));
  if (m_searched.empty()) {
    webkit_find_controller_search_finish(m_controller);
    show_count(std::nullopt);
    return;
  }
  // The number comes back later, through on_counted. G_MAXUINT puts no limit on the matches
  // counted or highlighted.
  webkit_find_controller_count_matches(m_controller, m_searched.c_str(), find_options, G_MAXUINT);
  webkit_find_controller_search(m_controller, m_searched.c_str(), find_options, G_MAXUINT);
  m_active = true;
}

// Stepping needs a search held by the controller, so after closed the first call starts one with
// the entry's present text. The wrap-around option takes the step after the last match to the
// first.
void FindBar::next() {
  if (!m_active) {
    search();  // the bar was closed and opened again
  } else if (!m_searched.empty()) {
    webkit_find_controller_search_next(m_controller);
  }
}

void FindBar::previous() {
  if (!m_active) {
    search();
  } else if (!m_searched.empty()) {
    webkit_find_controller_search_previous(m_controller);
  }
}

void FindBar::closed() {
  // search_finish drops the controller's search, so the next Enter or arrow must start a new one
  // instead of stepping.
  m_active = false;
  webkit_find_controller_search_finish(m_controller);
  show_count(std::nullopt);
  gtk_widget_grab_focus(GTK_WIDGET(m_view));
  trace("closed");
}

// No value blanks the label, while zero shows the no_matches text. Otherwise the first {count} is
// replaced: "{count} found" with 3 gives "3 found". A text without the placeholder is shown as it
// is.
void FindBar::show_count(std::optional<guint> count) {
  std::string text;
  if (count && *count == 0) {
    text = m_texts.no_matches;
  } else if (count) {
    text = m_texts.matches;
    if (const auto at = text.find(count_placeholder); at != std::string::npos) {
      // sizeof counts the closing null too: 8 - 1 leaves the 7 characters of {count}.
      text.replace(at, sizeof count_placeholder - 1, std::to_string(*count));
    }
  }
  gtk_label_set_text(GTK_LABEL(m_count), text.c_str());
  if (m_trace && !text.empty()) {
    trace("\"" + m_searched + "\" " + text);
  }
}

void FindBar::trace(const std::string& line) const {
  if (m_trace) {
    std::printf("find bar: %s\n", line.c_str());
    // Output to a pipe is buffered in blocks, so without the flush a waiting reader would get the
    // line late.
    std::fflush(stdout);
  }
}

// GtkSearchEntry sends this after a short pause in typing, so a quick run of keys makes one
// search.
void FindBar::on_search_changed(GtkSearchEntry*, gpointer self) {
  guarded("find text", [&] { static_cast<FindBar*>(self)->search(); });
}

void FindBar::on_activate(GtkEntry*, gpointer self) {
  guarded("find next", [&] { static_cast<FindBar*>(self)->next(); });
}

// Shift+Enter is caught here because the activate signal does not tell which modifiers were held.
// TRUE keeps the key from the entry, which could otherwise activate and step forward as well.
gboolean FindBar::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  return guarded_or("find key", FALSE, [&]() -> gboolean {
    const bool enter =
        event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter;
    if (enter && (event->state & GDK_SHIFT_MASK) != 0) {
      static_cast<FindBar*>(self)->previous();
      return TRUE;
    }
    return FALSE;  // Enter activates; Escape reaches the search bar, which closes
  });
}

void FindBar::on_next(GtkWidget*, gpointer self) {
  guarded("find next", [&] { static_cast<FindBar*>(self)->next(); });
}

void FindBar::on_previous(GtkWidget*, gpointer self) {
  guarded("find previous", [&] { static_cast<FindBar*>(self)->previous(); });
}

void FindBar::on_mode_changed(GObject* bar, GParamSpec*, gpointer self) {
  guarded("find bar closing", [&] {
    // The property changes on opening too, and only closing needs work here.
    if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar))) {
      static_cast<FindBar*>(self)->closed();
    }
  });
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) {
  guarded("find count", [&] {
    auto* bar = static_cast<FindBar*>(self);
    // Counts arrive late: one asked for before the entry was emptied must not fill the label
    // again.
    if (!bar->m_searched.empty()) {
      bar->show_count(count);
    }
  });
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
  guarded("find count", [&] {
    auto* bar = static_cast<FindBar*>(self);
    if (!bar->m_searched.empty()) {
      // An explicit zero, which shows the no_matches text, where an empty optional would blank the
      // label.
      bar->show_count(0u);
    }
  });
}

}  // namespace shellkit::gtk
