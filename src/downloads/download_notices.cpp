/*
 * Turns the report of an ended download into a localized title with the download's name as body,
 * and passes both to the notifier.
 */
#include "src/downloads/download_notices.h"

namespace kestrune {

std::optional<DownloadNotice> download_notice(const shellkit::UiTexts& texts, const shellkit::DownloadReport& report) {
  switch (report.end) {
    case shellkit::DownloadEnd::finished: return DownloadNotice{texts.notice_done_title, report.name};
    case shellkit::DownloadEnd::failed: return DownloadNotice{texts.notice_failed_title, report.name};
    case shellkit::DownloadEnd::cancelled: break;
  }
  return std::nullopt;
}

void install_download_notices(const shellkit::AppHandle& app, DesktopNotifier notify) {
  // The application keeps this handler, so a strong handle captured in it would keep the
  // application alive through itself.
  std::weak_ptr<shellkit::App> weak = app;
  app->on_download([weak, notify = std::move(notify)](const shellkit::DownloadReport& report) {
    const auto alive = weak.lock();
    if (!alive || !notify) {
      return;
    }
    if (const auto notice = download_notice(alive->ui_texts(), report)) {
      notify(notice->title, notice->body);
    }
  });
}

}  // namespace kestrune
