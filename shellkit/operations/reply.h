/*
 * Carries an operation's outcome to the page in two steps: reply chooses between resolve and
 * reject, and to_json shapes the framework's geometry and display values on the way. Other values
 * go to the responder unchanged, and a successful Status, which has no value, answers null.
 */
#pragma once
// How the operations put results on a page's reply channel. Objects are
// built in member order (ordered_json): a page sees them as written here.

#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "shellkit/app/backend.h"
#include "shellkit/bridge/arguments.h"
#include "shellkit/bridge/bridge.h"

namespace shellkit::operations {

using json = nlohmann::ordered_json;

inline json to_json(Position p) { return json{{"x", p.x}, {"y", p.y}}; }
inline json to_json(Size s) { return json{{"width", s.width}, {"height", s.height}}; }
inline json to_json(const Display& d) {
  return json{{"name", d.name},
              {"position", to_json(Position{d.rect.x, d.rect.y})},
              {"size", to_json(Size{d.rect.width, d.rect.height})},
              {"scaleFactor", d.scale_factor}};
}
// No display is a valid answer, sent as null and not as a rejection.
inline json to_json(const std::optional<Display>& d) { return d ? to_json(*d) : json(nullptr); }

template <typename T>
void reply(const Responder& responder, const Result<T>& result) {
  if (!result) {
    // The branches below are chosen at compile time, so to_json is instantiated only for the
    // listed types; another type that needs it must be added to the condition.
    responder.reject(result.error());
  } else if constexpr (std::is_same_v<T, Position> || std::is_same_v<T, Size> ||
                       std::is_same_v<T, std::optional<Display>>) {
    responder.resolve(to_json(*result));
  } else {
    responder.resolve(*result);
  }
}

inline void reply(const Responder& responder, const Status& result) {
  if (result) {
    responder.resolve(nullptr);
  } else {
    responder.reject(result.error());
  }
}

}  // namespace shellkit::operations
