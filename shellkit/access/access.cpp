/*
 * Decides whether a page's call may run by holding the request against a parsed Capability.
 * check_access tests the operation, then the calling document with its window and origin, and last
 * the URL to open, stopping at the first failure. page_is_admitted applies the window and origin
 * tests alone.
 */
#include "shellkit/access/access.h"

#include <algorithm>

#include "shellkit/access/glob.h"

namespace shellkit {

std::string refusal_text(std::string_view operation) {
  std::string text = "Command ";
  text += operation;
  text += " not allowed by ACL";
  return text;
}

bool is_local_page(const url::Url& page_url, std::string_view local_scheme) {
  return !local_scheme.empty() && page_url.scheme() == local_scheme && page_url.hostname() == local_host;
}

namespace {

bool context_matches(const Capability& cap, const url::Url& page) {
  // A local page is judged by cap.local alone and never reaches the remote list, so no remote
  // entry can admit it.
  if (is_local_page(page, cap.local_scheme)) {
    return cap.local;
  }
  return std::ranges::any_of(cap.remote, [&](const RemoteContext& ctx) {
    return page.scheme() == ctx.scheme && page.hostname() == ctx.hostname && page.port() == ctx.port;
  });
}

}  // namespace

bool page_is_admitted(const Capability& cap, std::string_view window_label, const url::Url& page_url) {
  const bool window_covered =
      std::ranges::any_of(cap.windows, [&](const std::string& glob) { return glob_match(glob, window_label); });
  return window_covered && context_matches(cap, page_url);
}

std::expected<void, std::string> check_access(const Capability& cap, const AccessRequest& req) {
  if (!cap.granted.contains(req.operation)) {
    return std::unexpected(refusal_text(req.operation));
  }
  // The null test must come before the dereference. A request whose page_url or standing was left
  // at its default is refused.
  if (req.standing != DocumentStanding::current || req.page_url == nullptr ||
      !page_is_admitted(cap, req.window_label, *req.page_url)) {
    return std::unexpected(refusal_text(req.operation));
  }
  // An empty open_scope matches nothing, so every URL is then refused.
  if (req.open_url) {
    const bool in_scope =
        std::ranges::any_of(cap.open_scope, [&](const std::string& glob) { return glob_match(glob, *req.open_url); });
    if (!in_scope) {
      return std::unexpected(outside_open_scope(*req.open_url));
    }
  }
  return {};
}

std::string outside_open_scope(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace shellkit
