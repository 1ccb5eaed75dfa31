#include "src/downloads/download_notices.h"

#include "src/texts/ui_texts.h"

namespace kestrune {

std::optional<DownloadNotice> download_notice(const DownloadNoticeTexts& texts,
                                              const shellkit::DownloadReport& report) {
  switch (report.end) {
    case shellkit::DownloadEnd::finished: return DownloadNotice{texts.done_title, report.name};
    case shellkit::DownloadEnd::failed: return DownloadNotice{texts.failed_title, report.name};
    case shellkit::DownloadEnd::cancelled: break;
  }
  return std::nullopt;
}

void install_download_notices(const shellkit::AppHandle& app, DesktopNotifier notify) {
  std::weak_ptr<shellkit::App> weak = app;
  app->on_download([weak, texts = localized_download_notice_texts(ui_language()),
                    notify = std::move(notify)](const shellkit::DownloadReport& report) {
    const auto alive = weak.lock();
    if (!alive || !notify) {
      return;
    }
    if (const auto notice = download_notice(texts, report)) {
      notify(notice->title, notice->body);
    }
  });
}

}  // namespace kestrune
