#pragma once
// What the window's three files share: gtk_window.cpp (construction and
// the window's operations), gtk_window_signals.cpp (the engine's and the
// window's signals) and gtk_window_geometry.cpp (sizes, positions and the
// minimized and maximized states).

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace shellkit::gtk::window_common {

inline constexpr const char* window_gone = "window is gone";

inline std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

inline std::string view_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

inline std::uint32_t to_physical(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(0, logical) * scale);
}

inline int to_logical(std::int64_t physical, int scale) {
  const std::int64_t logical = physical / scale;
  return static_cast<int>(
      std::clamp<std::int64_t>(logical, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace shellkit::gtk::window_common
