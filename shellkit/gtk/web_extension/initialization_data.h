#pragma once
// The extension's initialization data, as the window's process writes it
// (gtk_web_extension.cpp) and the extension reads it (web_extension.cpp): a
// dictionary (a{sv}).

namespace shellkit::gtk::web_extension {

// The application's navigation rule, JSON text; absent when it has none,
// and then no request is held back.
inline constexpr const char* navigation_rule_key = "navigation-rule";

}  // namespace shellkit::gtk::web_extension
