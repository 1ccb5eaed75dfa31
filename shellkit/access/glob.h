#pragma once

#include <string_view>

namespace shellkit {

// Glob match where '*' matches any run of characters (including '/' and the
// empty run) and every other character matches itself, case-sensitively.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace shellkit
