/*
 * Watches the parser's events to catch repeated keys while the document is being built, since the
 * finished value no longer shows them.
 */
#include "shellkit/support/json_strict.h"

#include <set>
#include <string>
#include <vector>

namespace shellkit {

std::optional<nlohmann::json> parse_json_unique_keys(std::string_view text) {
  using json = nlohmann::json;
  // One set of keys per object still open, innermost last, so {"a":{"a":1}} passes while
  // {"a":1,"a":2} is marked as duplicate.
  std::vector<std::set<std::string, std::less<>>> open_objects;
  bool duplicate = false;
  const json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) {
          open_objects.pop_back();
        }
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
          duplicate = true;
        }
        break;
      default: break;
    }
    return true;
  };
  json doc = json::parse(text, track, /*allow_exceptions=*/false);
  if (doc.is_discarded() || duplicate) {
    return std::nullopt;
  }
  return doc;
}

}  // namespace shellkit
