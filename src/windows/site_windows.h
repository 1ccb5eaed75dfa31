#pragma once
// Site windows: further windows the web app opens on its own pages under
// "torn-" labels, answered with "desktop-site-window-opened".

#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/app.h"

namespace kestrune {

struct OpenSiteWindowRequest {
  std::string request_id;
  std::string url;
  std::string label;
  std::optional<double> x;
  std::optional<double> y;
};

// Reads the payload as an object or as a five-element array. A key given
// twice, a required key missing or a value of the wrong type make it
// unreadable (nullopt).
std::optional<OpenSiteWindowRequest> read_open_site_window_request(std::string_view payload);

// Maps every character that is not an ASCII letter, digit or "_" to one "-",
// counting a multi-byte UTF-8 character as one.
std::string sanitize_torn_label(std::string_view label);

// Opens (or brings to the front) the window the request asks for and answers
// every window. An unreadable payload gets no answer. UI thread.
void handle_open_site_window(const shellkit::AppHandle& app, std::string_view payload);

}  // namespace kestrune
