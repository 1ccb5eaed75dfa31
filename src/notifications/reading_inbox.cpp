/*
 * Tells whether the user is already looking at a website's inbox. reading_inbox takes the
 * account's window labels from the state under its lock, then asks each window for its page and
 * its visible state, stopping at the first that fits.
 */
#include "src/notifications/reading_inbox.h"

#include <string>
#include <vector>

#include "src/notifications/state.h"
#include "src/windows/site_url.h"

namespace kestrune::notifications {

bool inbox_path_matches(std::string_view path, std::string_view slug) {
  const std::string inbox = "/dashboard/websites/" + std::string(slug) + "/inbox";
  // For slug "shop", "/dashboard/websites/shop/inbox/" matches but
  // "/dashboard/websites/shop/inbox/42" does not.
  return path == inbox || path == inbox + "/";
}

bool reading_inbox(shellkit::App& app, const Destination& destination) {
  const auto state = app.state<NotificationState>();
  if (!state) {
    return false;
  }
  auto labels = state->with([&](const State& s) { return account_windows(s, destination.account_id); });
  if (!labels || labels->empty()) {
    return false;
  }
  for (const auto& label : *labels) {
    const auto window = app.get_window(label);
    if (!window) {
      continue;
    }
    const auto url = window->url();
    if (!url) {
      continue;
    }
    const auto page = allowed_site_window_url(*url);
    if (!page || !inbox_path_matches(page->pathname(), destination.website_slug)) {
      continue;
    }
    // Each fallback is the value that rules the window out, so a failed query counts as not
    // focused, not visible or minimized.
    if (window->is_focused().value_or(false) && window->is_visible().value_or(false) &&
        !window->is_minimized().value_or(true)) {
      return true;
    }
  }
  return false;
}

}  // namespace kestrune::notifications
