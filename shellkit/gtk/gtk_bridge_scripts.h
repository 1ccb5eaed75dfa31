#pragma once
// The bridge's page-side scripts, compiled in from bridge_relay.js and
// bridge_page.js by kestrune_embed().

#include <string_view>

namespace shellkit::gtk::scripts {

extern const std::string_view bridge_relay;
extern const std::string_view bridge_page;

}  // namespace shellkit::gtk::scripts
