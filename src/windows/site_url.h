#pragma once

#include <optional>
#include <string_view>

#include "shellkit/url/url.h"

namespace kestrune {

// The parsed URL when text is a page of the web app that may be shown in a
// window of its own: https on the production, www or preview host, or http on
// the loopback name or address. Port and path are free.
std::optional<shellkit::url::Url> allowed_site_window_url(std::string_view text);

}  // namespace kestrune
