#pragma once
// The access check made for every call a page makes over the bridge, before
// anything native runs. Pure: the same inputs always give the same answer.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/access/capability.h"
#include "shellkit/url/url.h"

namespace shellkit {

// Whether the calling document is the one its frame shows now.
enum class DocumentStanding {
  current,     // the frame's committed document, with no load of another under way
  superseded,  // replaced, being replaced, or not known to the framework
};

struct AccessRequest {
  std::string_view operation;
  std::string_view window_label;
  // The calling document's own URL; nullptr when it has none that parses.
  const url::Url* page_url = nullptr;
  // For an operation with a scope argument (bridge.h, ScopeArgument): the
  // URL it is asked to open.
  std::optional<std::string_view> open_url;
  DocumentStanding standing = DocumentStanding::superseded;
};

// Allowed, or the refusal text the page's call is rejected with:
// "Command <operation> not allowed by ACL", or for a URL outside the open
// scope "Not allowed to open url <url>".
std::expected<void, std::string> check_access(const Capability& capability, const AccessRequest& request);

// The part of the check that names no operation: the window is covered and
// the document's URL is in one of the contexts. Every other way a page
// reaches the desktop (downloads, permission requests) is judged by it.
bool page_is_admitted(const Capability& capability, std::string_view window_label, const url::Url& page_url);

// The host of the application's local origin, <scheme>://localhost/, where
// the scheme is the application's own (Settings::local_scheme).
inline constexpr std::string_view local_host = "localhost";

// True when the URL is one of the application's own local pages, at
// <local_scheme>://localhost/ (never when the application has no local scheme).
bool is_local_page(const url::Url& page_url, std::string_view local_scheme);

std::string refusal_text(std::string_view operation);

// The refusal of a URL outside the open scope: "Not allowed to open url <url>".
std::string outside_open_scope(std::string_view url);

}  // namespace shellkit
