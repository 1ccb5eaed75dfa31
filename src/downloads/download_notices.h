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

struct DownloadNotice {
  std::string title;
  std::string body;
};

std::optional<DownloadNotice> download_notice(const shellkit::UiTexts& texts, const shellkit::DownloadReport& report);

// Every download of the application that ends is told through notify, in
// the application's UI texts.
void install_download_notices(const shellkit::AppHandle& app, DesktopNotifier notify);

}  // namespace kestrune
