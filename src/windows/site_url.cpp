/*
 * Decides which addresses may get a window of their own. The text is parsed first, then scheme and
 * whole host name are compared, so a host that merely contains an allowed name fails.
 */
#include "src/windows/site_url.h"

#include "src/offline/policy.h"
#include "src/settings.h"

namespace kestrune {

std::optional<shellkit::url::Url> allowed_site_window_url(std::string_view text, const Deployment& d) {
  auto url = shellkit::url::Url::parse(text);
  if (!url) {
    return std::nullopt;
  }
  const auto host = url->host_text();
  if (!host) {
    return std::nullopt;
  }
  if (url->scheme() == "https" && (*host == d.production_host || *host == d.www_host || *host == d.preview_host)) {
    return url;
  }
  if (offline::is_development_loopback(*url, d)) {
    return url;
  }
  return std::nullopt;
}

}  // namespace kestrune
