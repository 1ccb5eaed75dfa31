/*
 * Decides whether a destination may be opened and turns it into an absolute URL. destination_url
 * checks the raw strings first, resolves href against base, then checks the path again, because
 * resolving can change it.
 */
#include "src/notifications/destination_url.h"

#include <algorithm>
#include <string>

#include "src/notifications/state.h"
#include "src/windows/site_url.h"

namespace kestrune::notifications {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  // Maps A to Z only, whatever the locale; other bytes stay as they are.
  std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return lower;
}

}  // namespace

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      return true;
    }
    // The bytes C2 85 (U+0085) match, C2 A9 does not, and a lone C2 at the end is passed over.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        return true;
      }
    }
  }
  return false;
}

std::optional<shellkit::url::Url> destination_url(const shellkit::url::Url& base, const Destination& d) {
  if (!valid_identity(d.website_slug) || !valid_identity(d.website_id) || !valid_identity(d.account_id)) {
    return std::nullopt;
  }
  if (d.id.empty() || d.id.size() > 512 || d.href.size() > 2048) {
    return std::nullopt;
  }
  if (d.href.find('\\') != std::string::npos || has_control_character(d.href)) {
    return std::nullopt;
  }
  // The closing slash keeps slug "shop" from matching "/dashboard/websites/shop-2/".
  const std::string prefix = "/dashboard/websites/" + d.website_slug + "/";
  if (!d.href.starts_with(prefix)) {
    return std::nullopt;
  }
  const auto resolved = shellkit::url::Url::parse(d.href, &base);
  if (!resolved) {
    return std::nullopt;
  }
  if (resolved->origin() != base.origin()) {
    return std::nullopt;
  }
  const auto path = resolved->pathname();
  // An href of "/dashboard/websites/shop/../other/" passes the raw check but resolves to
  // "/dashboard/websites/other/", which stops here.
  if (!path.starts_with(prefix)) {
    return std::nullopt;
  }
  const auto lower = ascii_lower(path);
  for (const char* encoded : {"%2f", "%5c", "%2e"}) {
    if (lower.find(encoded) != std::string::npos) {
      return std::nullopt;
    }
  }
  return allowed_site_window_url(resolved->href());
}

}  // namespace kestrune::notifications
