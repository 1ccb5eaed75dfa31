#pragma once
// The settings record an application is built from: identity, bundle settings,
// the services' settings and the access rules. Fixed at build time.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shellkit/access/capability.h"
#include "shellkit/app/assets.h"
#include "shellkit/navigation/navigation_rule.h"

namespace shellkit {

struct Settings {
  // Identity.
  std::string product_name;
  std::string version;     // semantic version
  std::string identifier;  // reverse-DNS bundle identifier; names the config folder
  std::string package_name;
  // The program's file name, as an install folder holds it in bin/.
  std::string executable_name;
  // The custom scheme of the local origin, <local_scheme>://localhost/, where
  // the embedded assets are served; the backend and the access rules
  // (access_rules) take it from here.
  std::string local_scheme;
  // The name of the page API's global, window.<page_api_name>: a JavaScript
  // identifier.
  std::string page_api_name = "__SHELLKIT_IPC";

  // The embedded local pages, served at the local origin.
  std::vector<EmbeddedAsset> assets;

  // Each service's settings, by the service's name (Service::name).
  nlohmann::json service_settings = nlohmann::json::object();

  Capability capability;

  // What every window's top frame may load, enforced by the engine before
  // each request leaves (navigation_rule.h); none: the windows' hooks alone.
  std::optional<NavigationRule> navigation_rule;

  // Where the configuration folder lives; empty means the platform's default
  // ($XDG_CONFIG_HOME or ~/.config, then the identifier). Tests set their own.
  std::filesystem::path config_root;

  // Whether windows are made with the engine's developer tools available.
  bool developer_tools = false;
};

// The access rules an application of these settings applies: the
// capability, with its local pages judged by the settings' local scheme.
inline Capability access_rules(const Settings& settings) {
  Capability rules = settings.capability;
  rules.local_scheme = settings.local_scheme;
  return rules;
}

}  // namespace shellkit
