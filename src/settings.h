#pragma once
// Kestrune's settings record and deployment hosts.

#include <expected>
#include <string>

#include "shellkit/app/settings.h"

namespace kestrune {

// The hosts the shell knows by kind. Built-in values come from the build's
// deployment settings.
struct Deployment {
  std::string production_host;
  std::string www_host;
  std::string preview_host;
  std::string signin_host;
  std::string signin_dev_domain;
  std::string file_store_host;
  std::string dev_origin;        // "http://localhost:3000"
  std::string loopback_name;     // "localhost"
  std::string loopback_address;  // "127.0.0.1"
  std::string update_pubkey;     // Base64 of a minisign public-key file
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
