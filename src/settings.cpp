#include "src/settings.h"

#include <cstdlib>
#include <string_view>

#include "kestrune/deployment_config.h"
#include "shellkit/operations/catalog.h"
#include "src/commands.h"
#include "src/offline/policy.h"

namespace kestrune {

// The capability file with the deployment hosts filled in, compiled in.
extern const std::string_view default_capability_json;
// The local fallback page, Brotli-compressed at build time.
extern const std::string_view index_html_br;

const Deployment& deployment() {
  static const Deployment built_in{
      .production_host = config::production_host,
      .www_host = config::www_host,
      .preview_host = config::preview_host,
      .signin_host = config::signin_host,
      .signin_dev_domain = config::signin_dev_domain,
      .file_store_host = config::file_store_host,
      .dev_origin = config::dev_origin,
      .loopback_name = "localhost",
      .loopback_address = "127.0.0.1",
      .update_pubkey = config::update_pubkey,
  };
  return built_in;
}

std::string default_app_url() { return "https://" + deployment().production_host + "/dashboard"; }

bool developer_tools_wanted() {
#ifdef KESTRUNE_DEVELOPMENT_BUILD
  return true;
#else
  const char* wanted = std::getenv("KESTRUNE_DEVTOOLS");
  return wanted != nullptr && std::string_view(wanted) == "1";
#endif
}

std::expected<shellkit::Settings, std::string> make_settings() {
  auto capability = shellkit::parse_capability(default_capability_json, command_permissions());
  if (!capability) {
    return std::unexpected(capability.error());
  }
  shellkit::Settings s;
  s.product_name = "Kestrune";
  s.version = config::version;
  s.identifier = "com.kestrune.desktop";
  s.package_name = "kestrune-desktop";
  s.assets = {{"/index.html", "text/html; charset=utf-8", index_html_br}};
  s.plugins = {
      {"deep-link", {{"desktop", {{"schemes", {"varnholt"}}}}}},
      {"updater",
       {{"endpoints", {"https://" + deployment().file_store_host + "/downloads/latest.json"}},
        {"pubkey", deployment().update_pubkey}}},
  };
  s.capability = std::move(*capability);
  s.navigation_rule = offline::navigation_rule();
  s.developer_tools = developer_tools_wanted();
  return s;
}

}  // namespace kestrune
