#pragma once
// Downloads: which page may start one, where it goes, and what the
// application hears when it ends.
//
// A download is judged on the page that started it: the top-frame document
// the window shows (never the address being loaded, which may be the
// download itself). Only a page the access rules admit may download; the
// file goes into the desktop's download folder under a name of our own
// making (download_name.h, download_file.h).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shellkit/access/capability.h"
#include "shellkit/downloads/download_file.h"

namespace shellkit {

struct DownloadRequest {
  std::string page_url;        // the window's committed top-frame document
  std::string source_url;      // what is downloaded
  std::string suggested_name;  // the server's or the page's name for it; never trusted
};

enum class DownloadEnd { finished, failed, cancelled };

struct DownloadReport {
  DownloadEnd end = DownloadEnd::failed;
  std::string window_label;  // empty when the window is gone
  std::string name;          // the file's name in the folder
  std::filesystem::path path;
};

// Called on the UI thread when a download has ended.
using DownloadListener = std::function<void(const DownloadReport&)>;

// Refused ("download_refused") unless the page is admitted for the window;
// else the claimed file in folder (DownloadFile::reserve's error codes).
std::expected<std::shared_ptr<DownloadFile>, std::string> admit_download(
    const Capability& capability, std::string_view window_label, const DownloadRequest& request,
    const std::expected<std::filesystem::path, std::string>& folder);

// Completes (finished) or discards the file and says how it ended; a
// finished download whose file cannot be completed counts as failed.
DownloadReport end_download(DownloadFile& file, DownloadEnd end, std::string window_label);

}  // namespace shellkit
