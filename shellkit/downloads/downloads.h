#pragma once
// Downloads: which page may start one, where it goes, and what the
// application hears when it ends.
//
// A download is judged on the page that started it: the top-frame document
// the window shows (never the address being loaded, which may be the
// download itself), and the document in it that asked, which may be a
// frame: the engine names it in the request's Referer (a blob: address
// names it by its own origin). Both must be admitted by the access rules,
// the download must follow a user gesture (download_gestures.h), and a window
// starts at most a few per second (download_pace.h); when the document that
// asked cannot be named, the download is refused. The file goes into the
// desktop's download folder under a name of our own making
// (download_name.h, download_file.h).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/access/capability.h"
#include "shellkit/downloads/download_file.h"
#include "shellkit/url/url.h"

namespace shellkit {

struct DownloadRequest {
  std::string page_url;        // the window's committed top-frame document
  std::string source_url;      // what is downloaded
  std::string suggested_name;  // the server's or the page's name for it; never trusted
  std::string referer;         // the request's Referer: the document that asked; empty when none
  bool user_gesture = false;   // the navigation that became the download followed a user gesture
};

// The document that asked for the download, as far as the request tells:
// its Referer, else the origin a blob: address carries; nullopt when neither
// names one.
std::optional<url::Url> download_starter(const DownloadRequest& request);

enum class DownloadEnd { finished, failed, cancelled };

struct DownloadReport {
  DownloadEnd end = DownloadEnd::failed;
  std::string window_label;  // empty when the window is gone
  std::string name;          // the file's name in the folder
  std::filesystem::path path;
};

// Called on the UI thread when a download has ended.
using DownloadListener = std::function<void(const DownloadReport&)>;

// Refused ("download_refused") unless the page and the document that asked
// are admitted for the window and a user gesture started it; else the
// claimed file in folder (DownloadFile::reserve's error codes). An admitted
// download is then put to within_pace, which counts it; "download_too_many"
// when it says no.
std::expected<std::shared_ptr<DownloadFile>, std::string> admit_download(
    const Capability& capability, std::string_view window_label, const DownloadRequest& request,
    const std::expected<std::filesystem::path, std::string>& folder, const std::function<bool()>& within_pace);

// Completes (finished) or discards the file and says how it ended; a
// finished download whose file cannot be completed counts as failed.
DownloadReport end_download(DownloadFile& file, DownloadEnd end, std::string window_label);

}  // namespace shellkit
