#pragma once
// The engine's downloads, for every window of the backend. Each download is
// put to the framework when its name is known (on_download_requested, which
// judges the page that started it: the window's committed document, the
// document that asked as the request's Referer names it, and the user
// gesture of the navigation action that became the download) and is
// cancelled when refused, before anything is written. A download the user
// chose from the window's context menu is the user's gesture in the page the
// window shows, whatever document held the link; an admitted one is
// written to the partial file the framework claimed, shown in the window's
// download bar, and reported when it ends (on_download_ended).
//
// UI thread.

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shellkit/app/backend.h"
#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/gtk/window/gtk_download_bar.h"

namespace shellkit::gtk {

// What a download needs of the window it started in.
struct DownloadWindow {
  WindowId id = 0;
  std::string document_uri;  // the committed top-frame document; empty when none
  DownloadBar* bar = nullptr;
  // Whether the navigation action behind a download of this address
  // followed a user gesture; uses it up.
  std::function<bool(std::string_view uri)> take_gesture;
  // Whether the user started this download from the window's own context
  // menu; uses it up.
  std::function<bool(WebKitDownload* download)> take_menu_download;
};

class Downloads {
 public:
  using FindWindow = std::function<std::optional<DownloadWindow>(WebKitWebView*)>;
  using Events = std::function<BackendEvents*()>;

  Downloads(WebKitWebContext* context, Events events, FindWindow find_window);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

 private:
  struct Job;
  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer job);
  static void on_created_destination(WebKitDownload* download, gchar* destination, gpointer job);
  static void on_received(WebKitDownload* download, guint64 length, gpointer job);
  static void on_failed(WebKitDownload* download, GError* error, gpointer job);
  static void on_finished(WebKitDownload* download, gpointer job);
  void forget(Job* job);

  Events m_events;
  FindWindow m_find_window;
  SignalConnection m_started;
  std::map<Job*, std::unique_ptr<Job>> m_jobs;
};

}  // namespace shellkit::gtk
