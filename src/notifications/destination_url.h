#pragma once

#include <optional>
#include <string_view>

#include "shellkit/url/url.h"
#include "src/notifications/records.h"

namespace kestrune::notifications {

// Whether UTF-8 text holds a character of Unicode general category Cc: below
// U+0020, U+007F, or U+0080 to U+009F (0xC2 followed by 0x80 to 0x9F).
bool has_control_character(std::string_view text);

// The URL a destination leads to, resolved against base (an absolute URL:
// the window's own URL, or the built-in app URL), or nothing when any rule
// fails: valid slug, website and account ids; id of 1 to 512 bytes and href of
// at most 2048; no backslash or control character in href; href and the
// resolved path under "/dashboard/websites/<slug>/"; the same origin as base;
// no encoded slash, backslash or dot in the resolved path; and an app page
// (allowed_site_window_url). The URL to hand on is the result's href().
std::optional<shellkit::url::Url> destination_url(const shellkit::url::Url& base, const Destination& destination);

}  // namespace kestrune::notifications
