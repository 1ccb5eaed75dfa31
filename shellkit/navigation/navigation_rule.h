#pragma once
// Which addresses the top frame of the application's windows may load.
//
// The rule is data, so that the engine can apply it where the framework's
// hooks cannot reach: to every request of a top-frame document, the first
// one and each redirect, before the request leaves. Windows' navigation
// hooks are still asked; the rule is the floor under them.
//
// Pure: any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/url/url.h"

namespace shellkit {

struct NavigationRule {
  struct Allow {
    std::string scheme;                 // lower case, without ":"
    std::vector<std::string> hosts;     // as the URL parser writes them; empty: any host
    std::string marker;                 // when set, the URL's text must contain it
    std::optional<std::uint16_t> port;  // when set, the URL's port (its scheme's default included)
  };
  std::vector<Allow> allowed;

  // True when some entry admits the URL: same scheme, a listed host (if any
  // are listed), the port (if one is set) and the marker (if one is set) in
  // the URL's serialization.
  bool allows(const url::Url& target) const;

  // A compact JSON text of the rule, and back; nullopt for text that is not
  // a rule.
  std::string to_json() const;
  static std::optional<NavigationRule> from_json(std::string_view text);
};

}  // namespace shellkit
