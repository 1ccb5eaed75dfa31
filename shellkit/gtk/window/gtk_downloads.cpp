/*
 * Follows each download of a web context from its start to its end report, with one Job apiece.
 * The start ties it to a window or cancels it; the destination step asks the application's events
 * for a file and adds a row to the window's bar; arriving data moves that row; a failure is only
 * noted, and the finish reports the outcome and lets the job go. A job's address is both its key
 * in the map and the data of its signal handlers, so it must stay put and outlive them.
 */
#include "shellkit/gtk/window/gtk_downloads.h"

#include <vector>

#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

// The state of one download, filled in stages: window, page and gesture at the start, then
// referer, file and row when the destination is decided. The file stays empty until the
// application has agreed to the download, and on_finished relies on that to know whether there is
// anything to report.
struct Downloads::Job {
  Downloads* owner = nullptr;
  GObjectPtr<WebKitDownload> download;
  WindowId window = 0;
  std::string page_uri;
  std::string referer;
  bool user_gesture = false;
  bool from_menu = false;  // the user chose it from the context menu
  std::shared_ptr<DownloadFile> file;
  std::weak_ptr<DownloadRow> row;
  // Empty unless on_failed ran; on_finished then takes the end to be DownloadEnd::finished.
  std::optional<DownloadEnd> failure;
  bool ended = false;
  std::vector<SignalConnection> signals;
};

Downloads::Downloads(WebKitWebContext* context, Events events, FindWindow find_window)
    : m_events(std::move(events)),
      m_find_window(std::move(find_window)),
      m_started(context, "download-started", G_CALLBACK(on_started), this) {}

Downloads::~Downloads() {
  // Goes first, so no new job enters the map while it is being emptied.
  m_started.disconnect();
  for (auto& [key, job] : m_jobs) {
    // Cut off before the cancel below: on_finished would otherwise reach forget, which erases from
    // the map this loop is walking.
    job->signals.clear();
    if (!job->ended) {
      webkit_download_cancel(job->download.get());
    }
  }
  // Each job's file is discarded as it goes.
  m_jobs.clear();
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<Downloads*>(data);
  guarded("download start", [&] {
    WebKitWebView* view = webkit_download_get_web_view(download);
    const auto window = view != nullptr ? self->m_find_window(view) : std::nullopt;
    if (!window) {
      // Not started by a page of ours: nobody to judge it.
      webkit_download_cancel(download);
      return;
    }
    auto job = std::make_unique<Job>();
    job->owner = self;
    job->download = retain(download);
    job->window = window->id;
    // The page that started it: judged as it was now, whatever loads later.
    job->page_uri = window->document_uri;
    // Which document asked, and whether the user did: the engine's request
    // carries the asking document (top frame or frame) as its Referer, and
    // its navigation action said whether a gesture started it.
    if (window->take_menu_download && window->take_menu_download(download)) {
      // Choosing the menu item is itself the user's gesture, so the window's gesture record is
      // left alone. Without a menu choice, a request that has no address leaves the gesture false.
      job->user_gesture = true;
      job->from_menu = true;
    } else if (WebKitURIRequest* request = webkit_download_get_request(download); request != nullptr) {
      const char* source = webkit_uri_request_get_uri(request);
      if (source != nullptr && window->take_gesture) {
        job->user_gesture = window->take_gesture(source);
      }
    }
    job->signals.emplace_back(download, "decide-destination", G_CALLBACK(on_decide_destination), job.get());
    job->signals.emplace_back(download, "created-destination", G_CALLBACK(on_created_destination), job.get());
    job->signals.emplace_back(download, "received-data", G_CALLBACK(on_received), job.get());
    job->signals.emplace_back(download, "failed", G_CALLBACK(on_failed), job.get());
    job->signals.emplace_back(download, "finished", G_CALLBACK(on_finished), job.get());
    // Moving the unique_ptr into the map does not move the Job, so the pointers given to the
    // signals above stay good.
    Job* key = job.get();
    self->m_jobs.emplace(key, std::move(job));
  });
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* job = static_cast<Job*>(data);
  guarded("download destination", [&] {
    BackendEvents* events = job->owner->m_events();
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* source = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (SoupMessageHeaders* headers = request != nullptr ? webkit_uri_request_get_http_headers(request) : nullptr) {
      const char* referer = soup_message_headers_get_one(headers, "Referer");
      job->referer = referer != nullptr ? referer : "";
    }
    if (job->from_menu) {
      // Replaces whatever the request's header said.
      job->referer = job->page_uri;  // asked for in the page shown, by the user
    }
    // Refusal is the starting value, so having no events object to ask ends in the same cancel as
    // the application saying no.
    std::expected<std::shared_ptr<DownloadFile>, std::string> file = std::unexpected("download_refused");
    if (events != nullptr) {
      file = events->on_download_requested(
          job->window, DownloadRequest{job->page_uri, source != nullptr ? source : "",
                                       suggested != nullptr ? suggested : "", job->referer, job->user_gesture});
    }
    if (!file) {
      webkit_download_cancel(download);
      return;
    }
    GCharPtr uri(g_filename_to_uri((*file)->partial_path().c_str(), nullptr, nullptr));
    if (!uri) {
      webkit_download_cancel(download);
      return;
    }
    // Until here the job has no file, so a download cancelled above ends without a row or a
    // report.
    job->file = std::move(*file);
    // The partial name was free when it was chosen; should anything take it
    // meanwhile, the download fails rather than replace it.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri.get());
    // Looked up afresh, since the window found at the start may be gone by now; the download then
    // goes on without a row.
    const auto window = job->owner->m_find_window(webkit_download_get_web_view(download));
    if (window && window->id == job->window && window->bar != nullptr) {
      // The row can outlive the job, so its cancel action holds its own reference to the download
      // and does not go through the job.
      std::shared_ptr<WebKitDownload> held(static_cast<WebKitDownload*>(g_object_ref(download)), g_object_unref);
      job->row = window->bar->add(job->file->name(), [held] { webkit_download_cancel(held.get()); });
    }
  });
  // TRUE on every path, refusals included: it tells the engine the matter is settled, and no other
  // handler is asked.
  return TRUE;
}

void Downloads::on_created_destination(WebKitDownload*, gchar*, gpointer data) {
  auto* job = static_cast<Job*>(data);
  guarded("download destination made", [&] {
    if (job->file) {
      job->file->partial_created();  // the engine's file: the only one a failure may remove
    }
  });
}

void Downloads::on_received(WebKitDownload* download, guint64, gpointer data) {
  auto* job = static_cast<Job*>(data);
  guarded("download progress", [&] {
    if (const auto row = job->row.lock()) {
      WebKitURIResponse* response = webkit_download_get_response(download);
      // A length of 0 counts as unknown and passes -1, which makes the row pulse; with a known
      // length, a half-done download passes about 0.5.
      const bool sized = response != nullptr && webkit_uri_response_get_content_length(response) > 0;
      row->progress(sized ? webkit_download_get_estimated_progress(download) : -1);
    }
  });
}

// Reports nothing itself: the engine emits finished after failed, so the one report is made there
// for every outcome.
void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  auto* job = static_cast<Job*>(data);
  guarded("download failure", [&] {
    const bool cancelled =
        error != nullptr && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    // Any other error, or none given, counts as a failure.
    job->failure = cancelled ? DownloadEnd::cancelled : DownloadEnd::failed;
  });
}

void Downloads::on_finished(WebKitDownload*, gpointer data) {
  auto* job = static_cast<Job*>(data);
  guarded("download end", [&] {
    job->ended = true;
    BackendEvents* events = job->owner->m_events();
    if (job->file && events != nullptr) {
      const DownloadReport report =
          events->on_download_ended(job->window, *job->file, job->failure.value_or(DownloadEnd::finished));
      if (const auto row = job->row.lock()) {
        // The row follows the application's report and not the engine's signal: a transfer that
        // finished is still shown as failed when the report says otherwise, and a cancelled one
        // takes the failed look too.
        if (report.end == DownloadEnd::finished) {
          row->saved(report.path);
        } else {
          row->failed();
        }
      }
    }
    job->owner->forget(job);
  });
}

void Downloads::forget(Job* job) {
  // Not from inside the job's own signal: after it, on the loop.
  const auto found = m_jobs.find(job);
  // A job no longer in the map has already been handed over, so a second call does nothing.
  if (found == m_jobs.end()) {
    return;
  }
  // Ownership leaves the map before the source is added, so the destructor's loop no longer sees
  // this job. The source's destroy notify is then the one place that deletes it, and its signal
  // connections go with it.
  auto* doomed = found->second.release();
  m_jobs.erase(found);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, doomed,
      [](gpointer data) { delete static_cast<Job*>(data); });
}

}  // namespace shellkit::gtk
