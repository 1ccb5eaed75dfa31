/*
 * Maps the report of an ended download to a notice or to nothing, and registers a handler that
 * passes each notice so made to the notifier it was given.
 */
#include "src/downloads/download_notices.h"

#include "src/texts/ui_texts.h"

namespace kestrune {

std::optional<DownloadNotice> download_notice(const DownloadNoticeTexts& texts,
                                              const shellkit::DownloadReport& report) {
  // The report's name is the body either way; file is filled only when the download finished.
  DownloadNotice notice{{}, report.name, {}, texts.open_label, texts.show_label};
  switch (report.end) {
    case shellkit::DownloadEnd::finished:
      notice.title = texts.done_title;
      notice.file = report.path;
      return notice;
    case shellkit::DownloadEnd::failed: notice.title = texts.failed_title; return notice;
    case shellkit::DownloadEnd::cancelled: break;
  }
  return std::nullopt;
}

void install_download_notices(const shellkit::AppHandle& app, DesktopNotifier notify) {
  std::weak_ptr<shellkit::App> weak = app;
  app->on_download([weak, texts = localized_download_notice_texts(ui_language()),
                    notify = std::move(notify)](const shellkit::DownloadReport& report) {
    // Locked for the length of the call; an empty notifier ends here too, since calling one would
    // throw.
    const auto alive = weak.lock();
    if (!alive || !notify) {
      return;
    }
    if (const auto notice = download_notice(texts, report)) {
      notify(*notice);
    }
  });
}

}  // namespace kestrune
