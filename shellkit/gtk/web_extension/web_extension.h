#pragma once
// The parts of the web engine's extension (one module, loaded into each of
// the engine's web processes): the navigation guard and the bridge's half in
// the page's process. What the window gives it when it starts:
// initialization_data.

#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string>

namespace shellkit::gtk::web_extension {

// Applies the navigation rule (JSON text) to every top-frame request of
// every page; a rule that cannot be read refuses them all.
void start_navigation_guard(WebKitWebExtension* extension, const std::string& rule_json);

// Makes the bridge's script world and carries the relay's messages between
// it and the window.
void start_page_bridge(WebKitWebExtension* extension);

}  // namespace shellkit::gtk::web_extension
