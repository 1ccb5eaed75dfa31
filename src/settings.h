#pragma once
// Kestrune's settings record and deployment hosts.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/app_settings.h"
#include "shellkit/app/rendering_path.h"

namespace kestrune {

// Who the product is, as its settings tell the framework and its backend.
inline constexpr std::string_view product_name = "Kestrune";
inline constexpr std::string_view desktop_id = "com.kestrune.desktop";  // also the settings' identifier
inline constexpr std::string_view local_scheme = "kestrune";            // kestrune://localhost/

// The environment switches of the desktop program and the test programs:
//   KESTRUNE_COMPOSITING=on|off      the rendering path (docs/user-guide.md, Rendering path)
//   KESTRUNE_WEB_CONSOLE             the pages' console messages on standard output
//   KESTRUNE_CONTEXT_MENU_TRACE      the engine's actions each context menu offers
//   KESTRUNE_FIND_TRACE              each count the find bar shows
//   KESTRUNE_TRACE_STARTUP=1         the start-up trace (startup_trace.h)
struct Switches {
  std::optional<shellkit::Compositing> compositing;
  bool web_console = false;
  bool context_menu_trace = false;
  bool find_trace = false;
  bool startup_trace = false;
};
Switches environment_switches();

// A backend's options as the product fills them in: the environment
// switches (its identity comes from the settings). Options is the backend's
// own options type (GtkBackendOptions); the programs' main() picks the backend.
template <typename Options>
Options backend_options() {
  const Switches switches = environment_switches();
  Options options;
  options.compositing = switches.compositing;
  options.web_console = switches.web_console;
  options.context_menu_trace = switches.context_menu_trace;
  options.find_trace = switches.find_trace;
  return options;
}

// The hosts the shell knows by kind. Built-in values come from the build's
// deployment settings.
struct Deployment {
  std::string production_host;
  std::string www_host;
  std::string preview_host;
  std::string signin_host;
  std::string signin_dev_domain;
  std::string file_store_host;
  std::string dev_origin;  // "http://localhost:3000"
  // Whether the build admits the development origin. Only then are the
  // loopback name and address hosts of the app, and only on the development
  // origin's scheme and port: any local user can serve a page on another
  // loopback port, and in a release build on that one too.
  bool dev_origin_admitted = false;
  std::string loopback_name;          // "localhost"
  std::string loopback_address;       // "127.0.0.1"
  std::string update_pubkey;          // Base64 of a minisign public-key file
  std::size_t max_site_windows = 16;  // open at once; one more is refused
};

const Deployment& deployment();

// The built-in app URL: the production host's dashboard.
std::string default_app_url();

// The settings record with the compiled-in capability. An error means the
// build carries malformed settings.
// Whether the engine's developer tools may be opened: always in a
// development (Debug) build, otherwise only with KESTRUNE_DEVTOOLS=1.
bool developer_tools_wanted();

std::expected<shellkit::Settings, std::string> make_settings();

}  // namespace kestrune
