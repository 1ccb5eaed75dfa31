/*
 * Shows downloads as rows of widgets and swaps a row's buttons when its download ends. A row
 * begins with a progress bar and a cancel button; saved or failed replaces them with what suits
 * the outcome, and the close button goes back to the bar through the callback given at
 * construction. The bar owns the rows and each row owns the functions its buttons run, so neither
 * changing the buttons nor closing the row may free a function while its click is still being
 * handled.
 */
#include "shellkit/gtk/window/gtk_download_bar.h"

#include <algorithm>

#include "shellkit/gtk/desktop/gtk_desktop_files.h"
#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

void on_button_clicked(GtkButton*, gpointer action) {
  guarded("download bar button", [&] { (*static_cast<std::function<void()>*>(action))(); });
}

}  // namespace

DownloadRow::DownloadRow(const UiTexts& texts, std::string name, std::function<void()> on_cancel,
                         std::function<void(DownloadRow&)> on_close)
    : m_texts(texts), m_name(std::move(name)), m_on_cancel(std::move(on_cancel)), m_on_close(std::move(on_close)) {
  m_box = retain(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_set_name(m_box.get(), "shellkit-download");
  m_label = gtk_label_new(fill_text(m_texts.download_running, "{name}", m_name).c_str());
  gtk_label_set_ellipsize(GTK_LABEL(m_label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(m_label), 0);
  gtk_widget_set_hexpand(m_label, TRUE);
  gtk_box_pack_start(GTK_BOX(m_box.get()), m_label, TRUE, TRUE, 0);
  m_progress = gtk_progress_bar_new();
  gtk_widget_set_valign(m_progress, GTK_ALIGN_CENTER);
  gtk_widget_set_size_request(m_progress, 160, -1);
  gtk_box_pack_start(GTK_BOX(m_box.get()), m_progress, FALSE, FALSE, 0);
  // Cancelling only asks: the row keeps its look until saved or failed is called on it.
  add_button(m_texts.download_cancel, [this] {
    if (m_on_cancel) {
      m_on_cancel();
    }
  });
  gtk_widget_show_all(m_box.get());
}

DownloadRow::~DownloadRow() {
  m_signals.clear();
  // Dropping the reference alone would leave the box in the bar's layout; destroying it takes it
  // out, along with its children.
  gtk_widget_destroy(m_box.get());
}

GtkWidget* DownloadRow::add_button(const std::string& label, std::function<void()> action) {
  GtkWidget* button = gtk_button_new_with_mnemonic(label.c_str());
  // Each function gets its own allocation because the signal keeps its raw address, which has to
  // stay the same when the vector grows.
  m_actions.push_back(std::make_unique<std::function<void()>>(std::move(action)));
  m_signals.emplace_back(button, "clicked", G_CALLBACK(on_button_clicked), m_actions.back().get());
  gtk_box_pack_start(GTK_BOX(m_box.get()), button, FALSE, FALSE, 0);
  gtk_widget_show(button);
  m_buttons.push_back(button);
  return button;
}

void DownloadRow::clear_buttons() {
  // The connections go before the buttons they were made on.
  m_signals.clear();
  for (GtkWidget* button : m_buttons) {
    gtk_widget_destroy(button);
  }
  m_buttons.clear();
  // The actions stay: a click being delivered may still be running one.
}

void DownloadRow::progress(double fraction) {
  // A negative fraction moves the bar one pulse per call, so it advances only while data arrives.
  // Other values are held to the valid range: 1.2 is shown as 1.0.
  if (fraction < 0) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(m_progress));
  } else {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_progress), std::clamp(fraction, 0.0, 1.0));
  }
}

void DownloadRow::saved(const std::filesystem::path& file) {
  clear_buttons();
  gtk_widget_hide(m_progress);
  gtk_label_set_text(GTK_LABEL(m_label), fill_text(m_texts.download_done, "{name}", m_name).c_str());
  // Showing the folder reports failure through a callback that may come after the row was closed,
  // so it holds the row weakly and not by this. Taking the weak pointer needs a row owned by a
  // shared_ptr, as DownloadBar::add makes it.
  const std::weak_ptr<DownloadRow> row = weak_from_this();
  add_button(m_texts.download_open, [this, file] {
    if (!open_with_default_application(file)) {
      report(fill_text(m_texts.download_open_failed, "{name}", m_name));
    }
  });
  add_button(m_texts.download_show, [row, file] {
    show_in_folder(file, [row] {
      if (const auto alive = row.lock()) {
        alive->report(fill_text(alive->m_texts.download_show_failed, "{name}", alive->m_name));
      }
    });
  });
  add_button(m_texts.close, [this] { m_on_close(*this); });
}

void DownloadRow::report(const std::string& text) { gtk_label_set_text(GTK_LABEL(m_label), text.c_str()); }

void DownloadRow::failed() {
  clear_buttons();
  gtk_widget_hide(m_progress);
  gtk_label_set_text(GTK_LABEL(m_label), fill_text(m_texts.download_failed, "{name}", m_name).c_str());
  add_button(m_texts.close, [this] { m_on_close(*this); });
}

DownloadBar::DownloadBar(GtkBox* layout, const UiTexts& texts) : m_texts(texts) {
  m_bar = retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_set_name(m_bar.get(), "shellkit-download-bar");
  gtk_box_pack_start(GTK_BOX(m_bar.get()), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE, 0);
  m_rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(m_rows), 6);
  gtk_box_pack_start(GTK_BOX(m_bar.get()), m_rows, FALSE, FALSE, 0);
  gtk_box_pack_end(layout, m_bar.get(), FALSE, FALSE, 0);
  // The children are shown once here, then the bar is kept out of later show_all calls, so showing
  // the whole window does not reveal an empty bar. From then on add and remove alone show and hide
  // it.
  gtk_widget_show_all(m_bar.get());
  gtk_widget_set_no_show_all(m_bar.get(), TRUE);
  gtk_widget_hide(m_bar.get());
}

DownloadBar::~DownloadBar() {
  // The rows' boxes sit inside the bar, so the rows go while it still exists.
  m_entries.clear();
  gtk_widget_destroy(m_bar.get());
}

std::weak_ptr<DownloadRow> DownloadBar::add(std::string name, std::function<void()> on_cancel) {
  auto row = std::make_shared<DownloadRow>(m_texts, std::move(name), std::move(on_cancel),
                                           [this](DownloadRow& gone) { remove(gone); });
  gtk_box_pack_start(GTK_BOX(m_rows), row->widget(), FALSE, FALSE, 0);
  m_entries.push_back(row);
  gtk_widget_show(m_bar.get());
  return row;
}

void DownloadBar::remove(DownloadRow& row) {
  // Called from the row's own button: the row goes once the click is over.
  const auto found = std::ranges::find_if(m_entries, [&](const auto& entry) { return entry.get() == &row; });
  // A row that has already been taken out is not found, so closing it twice does nothing.
  if (found == m_entries.end()) {
    return;
  }
  // A second owner taken before the erase: the list may hold the last reference, and losing it
  // would destroy the function that is running now.
  std::shared_ptr<DownloadRow> doomed = *found;
  m_entries.erase(found);
  gtk_widget_hide(doomed->widget());
  // The idle callback itself does nothing. The row is released by the source's destroy notify,
  // which runs when the main loop removes the source, after the click handler has returned.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; },
      new std::shared_ptr<DownloadRow>(std::move(doomed)),
      [](gpointer data) { delete static_cast<std::shared_ptr<DownloadRow>*>(data); });
  if (m_entries.empty()) {
    gtk_widget_hide(m_bar.get());
  }
}

}  // namespace shellkit::gtk
