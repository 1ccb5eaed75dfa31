#pragma once
// A desktop notification when a download ends: saved (its name) or failed.
// A download the user cancelled ends quietly.

#include <functional>
#include <optional>
#include <string>

#include "shellkit/app/app.h"

namespace kestrune {

// Shows one notification on the desktop; fire and forget.
using DesktopNotifier = std::function<void(const std::string& title, const std::string& body)>;

// The notices' titles, in the UI language.
struct DownloadNoticeTexts {
  std::string done_title = "Download complete";
  std::string failed_title = "Download failed";
};

struct DownloadNotice {
  std::string title;
  std::string body;
};

std::optional<DownloadNotice> download_notice(const DownloadNoticeTexts& texts, const shellkit::DownloadReport& report);

// Every download of the application that ends is told through notify, in
// the UI language.
void install_download_notices(const shellkit::AppHandle& app, DesktopNotifier notify);

}  // namespace kestrune
