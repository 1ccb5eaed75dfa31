#include "src/auth/start_request.h"

#include <nlohmann/json.hpp>

#include "shellkit/support/json_strict.h"

namespace kestrune::auth {

// Parses the payload with the bounded parser and looks up one key, turning each failure into the
// same empty string, so a caller cannot tell a missing id from an empty one.
std::string auth_request_id(std::string_view payload) {
  const auto value = shellkit::parse_json_bounded(payload);
  if (value.is_discarded() || !value.is_object()) {
    return {};
  }
  const auto it = value.find("requestId");
  return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace kestrune::auth
