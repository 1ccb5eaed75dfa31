#include "shellkit/downloads/downloads.h"

#include "shellkit/access/access.h"
#include "shellkit/url/url.h"

namespace shellkit {

std::expected<std::shared_ptr<DownloadFile>, std::string> admit_download(
    const Capability& capability, std::string_view window_label, const DownloadRequest& request,
    const std::expected<std::filesystem::path, std::string>& folder) {
  const auto page = url::Url::parse(request.page_url);
  if (!page || !page_is_admitted(capability, window_label, *page)) {
    return std::unexpected("download_refused");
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
