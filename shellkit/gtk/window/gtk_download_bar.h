#pragma once
// The window's download bar: one row per download started in the window,
// under the page. A running row shows the name, its progress and Cancel; an
// ended one says how it ended, and a saved file offers Open and Show in
// folder (the desktop's handlers) and Close. The bar hides when it has no
// rows.
//
// UI thread. The rows belong to the bar; a download holds its row weakly,
// since the window (and its bar) may go first.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shellkit/app/ui_texts.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

class DownloadRow : public std::enable_shared_from_this<DownloadRow> {
 public:
  DownloadRow(const UiTexts& texts, std::string name, std::function<void()> on_cancel,
              std::function<void(DownloadRow&)> on_close);
  ~DownloadRow();
  DownloadRow(const DownloadRow&) = delete;
  DownloadRow& operator=(const DownloadRow&) = delete;

  GtkWidget* widget() const { return m_box.get(); }
  // fraction: 0 to 1, or negative when the size is not known.
  void progress(double fraction);
  void saved(const std::filesystem::path& file);
  // Says in the row why Open or Show in folder did nothing.
  void report(const std::string& text);
  void failed();

 private:
  void clear_buttons();
  GtkWidget* add_button(const std::string& label, std::function<void()> action);

  const UiTexts& m_texts;
  std::string m_name;
  std::function<void()> m_on_cancel;
  std::function<void(DownloadRow&)> m_on_close;
  GObjectPtr<GtkWidget> m_box;
  GtkWidget* m_label = nullptr;     // owned by m_box
  GtkWidget* m_progress = nullptr;  // owned by m_box
  std::vector<GtkWidget*> m_buttons;
  std::vector<std::unique_ptr<std::function<void()>>> m_actions;
  std::vector<SignalConnection> m_signals;
};

class DownloadBar {
 public:
  // Packs itself at the end of layout (a vertical box); pack it before the
  // page so it sits below it.
  DownloadBar(GtkBox* layout, const UiTexts& texts);
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  std::weak_ptr<DownloadRow> add(std::string name, std::function<void()> on_cancel);

 private:
  void remove(DownloadRow& row);

  const UiTexts& m_texts;
  GObjectPtr<GtkWidget> m_bar;
  GtkWidget* m_rows = nullptr;  // owned by m_bar
  std::vector<std::shared_ptr<DownloadRow>> m_entries;
};

}  // namespace shellkit::gtk
