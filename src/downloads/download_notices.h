#pragma once
// A desktop notification when a download ends: saved (its name; a click
// opens the file, a second action shows it in its folder) or failed. A
// download the user cancelled ends quietly.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shellkit/app/app.h"

namespace kestrune {

// The notices' titles and action labels (without access keys), in the UI language.
struct DownloadNoticeTexts {
  std::string done_title = "Download complete";
  std::string failed_title = "Download failed";
  std::string open_label = "Open";
  std::string show_label = "Show in folder";
};

struct DownloadNotice {
  std::string title;
  std::string body;
  std::filesystem::path file;  // the saved file; empty when the download failed
  // The labels of its actions.
  std::string open_label;
  std::string show_label;
};

// Shows one notification on the desktop; fire and forget.
using DesktopNotifier = std::function<void(const DownloadNotice& notice)>;

std::optional<DownloadNotice> download_notice(const DownloadNoticeTexts& texts, const shellkit::DownloadReport& report);

// Every download of the application that ends is told through notify, in
// the UI language.
void install_download_notices(const shellkit::AppHandle& app, DesktopNotifier notify);

}  // namespace kestrune
