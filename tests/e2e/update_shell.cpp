// The shell as the update tests run it: the production start-up with the
// GTK backend, but with the running version and the updater settings taken
// from KESTRUNE_E2E_SETTINGS ({"version": "...", "updater": {...}}), so that
// it trusts the tests' certificate authority and signing key; and, for the
// test of a release's access rules, {"capability": "<access rules file>"}.
// This program is built for the tests only; the shipped one reads no such
// variable.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "shellkit/access/capability.h"
#include "shellkit/gtk/gtk_backend.h"
#include "shellkit/operations/catalog.h"
#include "src/commands.h"
#include "src/lib.h"
#include "src/settings.h"

int main() {
  auto settings = kestrune::make_settings();
  if (!settings) {
    std::cerr << "update_shell: " << settings.error() << std::endl;
    return 1;
  }
  if (const char* text = std::getenv("KESTRUNE_E2E_SETTINGS"); text != nullptr) {
    const auto extra = nlohmann::json::parse(text, nullptr, false);
    if (!extra.is_object()) {
      std::cerr << "update_shell: KESTRUNE_E2E_SETTINGS is not a JSON object" << std::endl;
      return 1;
    }
    if (extra.contains("version")) {
      settings->version = extra["version"].get<std::string>();
    }
    if (extra.contains("updater")) {
      settings->service_settings["updater"] = extra["updater"];
    }
    if (extra.contains("capability")) {
      std::ifstream file(extra["capability"].get<std::string>());
      const std::string rules{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      auto capability = shellkit::parse_capability(rules, kestrune::command_permissions());
      if (!capability) {
        std::cerr << "update_shell: " << capability.error() << std::endl;
        return 1;
      }
      settings->capability = std::move(*capability);
    }
  }
  auto backend = shellkit::gtk::make_backend(*settings, kestrune::backend_options<shellkit::gtk::GtkBackendOptions>());
  if (!backend) {
    std::cerr << "update_shell: " << backend.error() << std::endl;
    return 1;
  }
  return kestrune::run_with(std::move(*backend), std::move(*settings), std::cerr);
}
