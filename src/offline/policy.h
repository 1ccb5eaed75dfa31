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
#include "src/settings.h"

namespace kestrune::offline {

inline constexpr std::string_view offline_marker_prefix = "qv-offline-";

// The process's offline marker: 32 lower-case hex digits from the secure
// random source, made once on first use (safe for concurrent first use).
const std::string& offline_mark();

// "qv-offline-" followed by offline_mark().
const std::string& full_offline_marker();

// Whether the URL is on the development origin's scheme and port, on the
// loopback name or address, in a build that admits the development origin.
// Every other loopback address is another local user's as much as ours.
bool is_development_loopback(const shellkit::url::Url& url, const Deployment& d = deployment());

// The navigation rule as data: about:, the offline page's data: URLs, the
// production, www and preview hosts over http and https, the sign-in host
// over https, and where the build admits the development origin, the
// loopback name and address on its scheme and port. The engine applies it to
// every top-frame request; navigation_is_allowed reads it.
shellkit::NavigationRule navigation_rule_for(const Deployment& d);
const shellkit::NavigationRule& navigation_rule();
bool navigation_is_allowed(const shellkit::url::Url& url);
// A page of the web app: the production, www or preview host over http or
// https, or the development loopback above.
bool is_app_document(const shellkit::url::Url& url, const Deployment& d = deployment());

}  // namespace kestrune::offline
