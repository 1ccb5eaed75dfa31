/*
 * Maps a scheme name to its type, and a type to the port it implies when none is given.
 */
#include "shellkit/url/scheme.h"

namespace shellkit::url {

// The match is exact, so "HTTP" or "http:" gives other. Branching on the length first leaves at
// most two comparisons for a name.
SchemeType scheme_type(std::string_view lower_scheme) {
  switch (lower_scheme.size()) {
    case 2: return lower_scheme == "ws" ? SchemeType::ws : SchemeType::other;
    case 3:
      if (lower_scheme == "wss") return SchemeType::wss;
      return lower_scheme == "ftp" ? SchemeType::ftp : SchemeType::other;
    case 4:
      if (lower_scheme == "http") return SchemeType::http;
      return lower_scheme == "file" ? SchemeType::file : SchemeType::other;
    case 5: return lower_scheme == "https" ? SchemeType::https : SchemeType::other;
    default: return SchemeType::other;
  }
}

std::optional<std::uint16_t> default_port(SchemeType type) {
  switch (type) {
    case SchemeType::http:
    case SchemeType::ws: return 80;
    case SchemeType::https:
    case SchemeType::wss: return 443;
    case SchemeType::ftp: return 21;
    case SchemeType::file:
    // These have no default port, and the caller gets an empty optional, not port 0.
    case SchemeType::other: break;
  }
  return std::nullopt;
}

}  // namespace shellkit::url
