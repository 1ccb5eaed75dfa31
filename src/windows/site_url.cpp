/*
 * Decides whether an address may open in a site window: it must parse, have a host and exactly
 * match a deployment host under the scheme that goes with it; otherwise the result is nullopt.
 */
#include "src/windows/site_url.h"

#include "src/settings.h"

namespace kestrune {

std::optional<shellkit::url::Url> allowed_site_window_url(std::string_view text) {
  auto url = shellkit::url::Url::parse(text);
  if (!url) {
    return std::nullopt;
  }
  const auto host = url->host_text();
  if (!host) {
    return std::nullopt;
  }
  const auto& d = deployment();
  if (url->scheme() == "https" && (*host == d.production_host || *host == d.www_host || *host == d.preview_host)) {
    return url;
  }
  if (url->scheme() == "http" && (*host == d.loopback_name || *host == d.loopback_address)) {
    return url;
  }
  return std::nullopt;
}

}  // namespace kestrune
