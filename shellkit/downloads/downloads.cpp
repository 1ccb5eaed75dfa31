/*
 * Decides whether a requested download may begin and settles its file when it ends. admit_download
 * tests the page, the asking document and the gesture, then the pace, then the folder, and
 * reserves a file only when all of them pass. end_download later completes or discards that file
 * and reports the outcome.
 */
#include "shellkit/downloads/downloads.h"

#include "shellkit/access/access.h"
#include "shellkit/url/url.h"

namespace shellkit {

std::optional<url::Url> download_starter(const DownloadRequest& request) {
  // A Referer that is present but does not parse gives nullopt; the blob: origin is tried only
  // when the Referer is empty.
  if (!request.referer.empty()) {
    auto referer = url::Url::parse(request.referer);
    return referer ? std::optional<url::Url>(std::move(*referer)) : std::nullopt;
  }
  const auto source = url::Url::parse(request.source_url);
  if (source && source->scheme() == "blob") {
    const std::string origin = source->origin();
    // An opaque origin serializes as "null" and names no document.
    if (origin != "null") {
      auto parsed = url::Url::parse(origin + "/");
      return parsed ? std::optional<url::Url>(std::move(*parsed)) : std::nullopt;
    }
  }
  return std::nullopt;
}

std::expected<std::shared_ptr<DownloadFile>, std::string> admit_download(
    const Capability& capability, std::string_view window_label, const DownloadRequest& request,
    const std::expected<std::filesystem::path, std::string>& folder, const std::function<bool()>& within_pace) {
  const auto page = url::Url::parse(request.page_url);
  if (!page || !page_is_admitted(capability, window_label, *page)) {
    return std::unexpected("download_refused");
  }
  const auto starter = download_starter(request);
  if (!request.user_gesture || !starter || !page_is_admitted(capability, window_label, *starter)) {
    return std::unexpected("download_refused");
  }
  // Put after the access checks, so a request they refuse uses up none of the window's allowance;
  // an empty within_pace means no limit.
  if (within_pace && !within_pace()) {
    return std::unexpected("download_too_many");
  }
  if (!folder) {
    return std::unexpected("download_folder");
  }
  auto file = DownloadFile::reserve(*folder, request.suggested_name);
  if (!file) {
    return std::unexpected(file.error());
  }
  return std::shared_ptr<DownloadFile>(std::move(*file));
}

DownloadReport end_download(DownloadFile& file, DownloadEnd end, std::string window_label) {
  DownloadReport report{end, std::move(window_label), file.name(), file.final_path()};
  if (end != DownloadEnd::finished) {
    file.discard();
  } else if (!file.complete()) {
    report.end = DownloadEnd::failed;
  }
  return report;
}

}  // namespace shellkit
