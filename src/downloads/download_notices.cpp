#include "src/downloads/download_notices.h"

namespace kestrune {

namespace {

// A button's label without its access key ("_Open": "Open"; "__" is an underscore).
std::string without_access_key(std::string_view label) {
  std::string plain;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '_' && i + 1 < label.size()) {
      ++i;
    }
    plain += label[i];
  }
  return plain;
}

}  // namespace

std::optional<DownloadNotice> download_notice(const shellkit::UiTexts& texts, const shellkit::DownloadReport& report) {
  DownloadNotice notice{
      {}, report.name, {}, without_access_key(texts.download_open), without_access_key(texts.download_show)};
  switch (report.end) {
    case shellkit::DownloadEnd::finished:
      notice.title = texts.notice_done_title;
      notice.file = report.path;
      return notice;
    case shellkit::DownloadEnd::failed: notice.title = texts.notice_failed_title; return notice;
    case shellkit::DownloadEnd::cancelled: break;
  }
  return std::nullopt;
}

void install_download_notices(const shellkit::AppHandle& app, DesktopNotifier notify) {
  std::weak_ptr<shellkit::App> weak = app;
  app->on_download([weak, notify = std::move(notify)](const shellkit::DownloadReport& report) {
    const auto alive = weak.lock();
    if (!alive || !notify) {
      return;
    }
    if (const auto notice = download_notice(alive->ui_texts(), report)) {
      notify(*notice);
    }
  });
}

}  // namespace kestrune
