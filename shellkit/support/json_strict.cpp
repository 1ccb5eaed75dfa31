/*
 * Parses JSON with a callback that follows the open objects and refuses deep nesting or a repeated
 * key. Once refused is set it stays set, and the result is nullopt.
 */
#include "shellkit/support/json_strict.h"

#include <set>
#include <string>
#include <vector>

namespace shellkit {

std::optional<nlohmann::json> parse_json_unique_keys(std::string_view text, std::size_t max_depth) {
  using json = nlohmann::json;
  // One key set per open object, innermost last. {"a":{"a":1}} passes because each level has its
  // own set, while {"a":1,"a":2} is refused at the second key.
  std::vector<std::set<std::string, std::less<>>> open_objects;
  bool refused = false;
  const json::parser_callback_t track = [&](int depth, json::parse_event_t event, json& parsed) {
    if (refused) {
      return false;  // the rest is read to its end, and nothing more is built
    }
    switch (event) {
      // The depth counts from 0 at the top value, so a max_depth of 1 refuses the inner array of
      // [[1]].
      case json::parse_event_t::array_start: refused = static_cast<std::size_t>(depth) >= max_depth; break;
      case json::parse_event_t::object_start:
        refused = static_cast<std::size_t>(depth) >= max_depth;
        open_objects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) {
          open_objects.pop_back();
        }
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) {
          refused = true;
        }
        break;
      default: break;
    }
    return !refused;
  };
  json doc = json::parse(text, track, /*allow_exceptions=*/false);
  if (doc.is_discarded() || refused) {
    return std::nullopt;
  }
  return doc;
}

}  // namespace shellkit
