/*
 * Handles a page's request for a further window. The payload is read into a request, its address
 * and label are checked, and then an existing window is raised or a new one opened through
 * open_desktop_window. Each readable request ends in one event carrying its id and the outcome.
 */
#include "src/windows/site_windows.h"

#include <algorithm>
#include <cmath>

#include "shellkit/support/json_strict.h"
#include "src/windows/desktop_window.h"
#include "src/windows/site_url.h"

namespace kestrune {

using json = nlohmann::json;

namespace {

constexpr std::string_view torn_prefix = "torn-";
// The prefix takes five characters, so at least one more must follow it.
constexpr std::size_t min_label_length = 6;
constexpr std::size_t max_label_length = 64;

// "x" and "y": a number, or null / absent for none. Anything else is unreadable.
bool read_coordinate(const json& value, std::optional<double>& out) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  if (!value.is_number()) {
    return false;
  }
  out = value.get<double>();
  return true;
}

}  // namespace

std::optional<OpenSiteWindowRequest> read_open_site_window_request(std::string_view payload) {
  const auto doc = shellkit::parse_json_unique_keys(payload);
  if (!doc) {
    return std::nullopt;
  }
  OpenSiteWindowRequest request;
  if (doc->is_array()) {
    // The order is request id, address, label, x, y. All five places must be there, with null for
    // a coordinate not given.
    if (doc->size() != 5 || !(*doc)[0].is_string() || !(*doc)[1].is_string() || !(*doc)[2].is_string()) {
      return std::nullopt;
    }
    request.request_id = (*doc)[0].get<std::string>();
    request.url = (*doc)[1].get<std::string>();
    request.label = (*doc)[2].get<std::string>();
    if (!read_coordinate((*doc)[3], request.x) || !read_coordinate((*doc)[4], request.y)) {
      return std::nullopt;
    }
    return request;
  }
  if (!doc->is_object()) {
    return std::nullopt;
  }
  const auto string_member = [&](const char* key, std::string& out) {
    const auto it = doc->find(key);
    if (it == doc->end() || !it->is_string()) {
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  if (!string_member("requestId", request.request_id) || !string_member("url", request.url) ||
      !string_member("label", request.label)) {
    return std::nullopt;
  }
  for (const auto& [key, out] : {std::pair{"x", &request.x}, std::pair{"y", &request.y}}) {
    // An absent key leaves the coordinate empty; a present one must be a number or null.
    if (const auto it = doc->find(key); it != doc->end() && !read_coordinate(*it, *out)) {
      return std::nullopt;
    }
  }
  return request;
}

std::string sanitize_torn_label(std::string_view label) {
  std::string mapped;
  mapped.reserve(label.size());
  for (std::size_t i = 0; i < label.size();) {
    const auto c = static_cast<unsigned char>(label[i]);
    if (c < 0x80) {
      const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      mapped += keep ? static_cast<char>(c) : '-';
      ++i;
      continue;
    }
    // One "-" for the whole encoded character.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    mapped += '-';
    i += length;
  }
  return mapped;
}

void handle_open_site_window(const shellkit::AppHandle& app, std::string_view payload) {
  const auto request = read_open_site_window_request(payload);
  if (!request) {
    return;
  }
  const auto outcome = [&]() -> bool {
    auto url = allowed_site_window_url(request->url);
    if (!url) {
      return false;
    }
    // Tested on the raw label, since mapping would turn "torn.x" into "torn-x" and let it pass.
    if (!request->label.starts_with(torn_prefix)) {
      return false;
    }
    // Different labels can map to the same one: "torn-a.b" and "torn-a-b" share a window, and the
    // second request raises the first one's.
    const std::string label = sanitize_torn_label(request->label);
    if (label.size() < min_label_length || label.size() > max_label_length) {
      return false;
    }
    // Looked up before the limit is checked, so an open window can be raised even when no further
    // one may open.
    if (auto existing = app->get_window(label)) {
      // Brought to the front as it is: its page and position stay.
      (void)existing->unminimize();
      (void)existing->show();
      (void)existing->set_focus();
      return true;
    }
    const auto windows = app->windows();
    const auto open_sites = std::ranges::count_if(
        windows, [](const shellkit::Window& window) { return window.label().starts_with(torn_prefix); });
    if (static_cast<std::size_t>(open_sites) >= deployment().max_site_windows) {
      return false;  // at most so many at once: one must close first
    }
    std::optional<std::pair<double, double>> position;
    // A position needs both coordinates; with one alone the window opens as if none were given.
    if (request->x && request->y && std::isfinite(*request->x) && std::isfinite(*request->y)) {
      position = std::pair{*request->x, *request->y};
    }
    return open_desktop_window(app, label, std::move(*url), position).has_value();
  }();
  // In the order pages read it: the request's id, then the outcome.
  app->emit("desktop-site-window-opened", nlohmann::ordered_json{{"requestId", request->request_id}, {"ok", outcome}});
}

}  // namespace kestrune
