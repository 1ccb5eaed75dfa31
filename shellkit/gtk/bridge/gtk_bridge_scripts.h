#pragma once
// The bridge's page-side scripts, compiled in from bridge_relay.js,
// bridge_page.js and bridge_deliver.js by shellkit_embed().

#include <string_view>

namespace shellkit::gtk::scripts {

extern const std::string_view bridge_relay;
extern const std::string_view bridge_page;
extern const std::string_view bridge_deliver;

}  // namespace shellkit::gtk::scripts
