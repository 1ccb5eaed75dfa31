#pragma once
// The window's page-side scripts, compiled in from their .js files by
// shellkit_embed().

#include <string_view>

namespace shellkit::gtk::scripts {

extern const std::string_view tab_entry;  // tab_entry.js

}  // namespace shellkit::gtk::scripts
