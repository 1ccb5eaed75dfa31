#pragma once

#include <optional>
#include <string_view>

#include "shellkit/url/url.h"
#include "src/settings.h"

namespace kestrune {

// The parsed URL when text is a page of the web app that may be shown in a
// window of its own: https on the production, www or preview host, or http on
// the development origin's port of the loopback name or address in a build
// that admits it (offline::is_development_loopback). Path and, on the
// production hosts, port are free.
std::optional<shellkit::url::Url> allowed_site_window_url(std::string_view text, const Deployment& d = deployment());

}  // namespace kestrune
