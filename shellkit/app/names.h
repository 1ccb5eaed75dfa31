#pragma once
// Names a page may use for windows and events.

#include <string_view>

namespace shellkit {

// Letters, digits, "-", "/", ":" and "_"; not empty.
bool is_name_text(std::string_view text);

}  // namespace shellkit
