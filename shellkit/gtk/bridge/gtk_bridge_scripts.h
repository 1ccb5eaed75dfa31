#pragma once
// The GTK bridge's own page-side script, compiled in from bridge_relay.js by
// shellkit_embed(); the page API script it serves is the core's
// (shellkit/bridge/page_script.h).

#include <string_view>

namespace shellkit::gtk::scripts {

extern const std::string_view bridge_relay;

}  // namespace shellkit::gtk::scripts
