#pragma once
// The GTK bridge's own page-side scripts, compiled in from bridge_relay.js
// and bridge_deliver.js by shellkit_embed(); the page API script they serve
// is the core's (shellkit/bridge/page_script.h).

#include <string_view>

namespace shellkit::gtk::scripts {

extern const std::string_view bridge_relay;
extern const std::string_view bridge_deliver;

}  // namespace shellkit::gtk::scripts
