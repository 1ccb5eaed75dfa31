#pragma once
// Which navigations a shell window may perform, and which targets are
// documents of the web app whose arrival the readiness watch checks.
// Pure and thread-safe: reads only its argument, the built-in hosts and, for
// data URLs, the process's offline marker.

#include <optional>
#include <string>
#include <string_view>

#include "shellkit/navigation/navigation_rule.h"
#include "shellkit/url/url.h"

namespace kestrune::offline {

inline constexpr std::string_view offline_marker_prefix = "qv-offline-";

// The process's offline marker: 32 lower-case hex digits from the secure
// random source, made once on first use (safe for concurrent first use).
const std::string& offline_mark();

// "qv-offline-" followed by offline_mark().
const std::string& full_offline_marker();

bool host_is_app(std::optional<std::string_view> host);
// The navigation rule as data: about:, the offline page's data: URLs, the
// app hosts over http and https, the sign-in host over https. The engine
// applies it to every top-frame request; navigation_is_allowed reads it.
const shellkit::NavigationRule& navigation_rule();
bool navigation_is_allowed(const shellkit::url::Url& url);
bool is_app_document(const shellkit::url::Url& url);

}  // namespace kestrune::offline
