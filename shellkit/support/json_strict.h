#pragma once
// JSON readers for text from outside the shell (pages, servers, saved files):
// they refuse nesting beyond a fixed depth, so that no later step that walks
// a value recursively (copy, comparison, dump) runs out of stack on it.

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shellkit {

// How deeply objects and arrays may nest in text read from outside: the top
// value counts as level 1.
inline constexpr std::size_t max_json_depth = 64;

// Parses JSON text; a discarded value (is_discarded()) when the text is no
// JSON or nests deeper than max_depth, which sets *too_deep when given. The
// parser itself is iterative.
template <typename Json = nlohmann::json>
Json parse_json_bounded(std::string_view text, std::size_t max_depth = max_json_depth, bool* too_deep_out = nullptr) {
  bool too_deep = false;
  const typename Json::parser_callback_t bound = [&](int depth, typename Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= max_depth) {
      too_deep = true;
      return false;  // the deep value is not built
    }
    return !too_deep;
  };
  Json value = Json::parse(text, bound, /*allow_exceptions=*/false);
  if (too_deep_out != nullptr) {
    *too_deep_out = too_deep;
  }
  return too_deep ? Json(Json::value_t::discarded) : value;
}

// Parses JSON text as parse_json_bounded does, also refusing a document in
// which any object names a key twice (the usual readers keep the last value
// silently). nullopt on any error.
std::optional<nlohmann::json> parse_json_unique_keys(std::string_view text, std::size_t max_depth = max_json_depth);

}  // namespace shellkit
