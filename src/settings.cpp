/*
 * Turns compiled-in configuration and environment variables into the records that the rest of the
 * program starts from. The deployment values are held once for the process, and both the app URL
 * and the updater endpoint are built from them. The settings record is filled only after the
 * embedded capability text has parsed, so a caller gets either a filled record or the parser's
 * error. Environment variables are read anew at each call rather than cached.
 */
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
  // Built on the first call and shared from then on. Initialization of a function-local static is
  // thread-safe, and callers may keep the returned reference while the program runs.
  static const Deployment built_in{
      .production_host = config::production_host,
      .www_host = config::www_host,
      .preview_host = config::preview_host,
      .signin_host = config::signin_host,
      .signin_dev_domain = config::signin_dev_domain,
      .file_store_host = config::file_store_host,
      .dev_origin = config::dev_origin,
      .dev_origin_admitted = config::dev_origin_admitted,
      .loopback_name = "localhost",
      .loopback_address = "127.0.0.1",
      .update_pubkey = config::update_pubkey,
      .max_site_windows = config::max_site_windows,
  };
  return built_in;
}

std::string default_app_url() { return "https://" + deployment().production_host + "/dashboard"; }

bool developer_tools_wanted() {
#ifdef KESTRUNE_DEVELOPMENT_BUILD
  return true;
#else
  const char* wanted = std::getenv("KESTRUNE_DEVTOOLS");
  // Only the exact text "1" counts; "true", "01" or an empty value leave the tools off.
  return wanted != nullptr && std::string_view(wanted) == "1";
#endif
}

Switches environment_switches() {
  // Presence alone switches these on, so KESTRUNE_FIND_TRACE=0 still enables its trace, whereas
  // startup_trace below needs the value "1".
  const auto set = [](const char* name) { return std::getenv(name) != nullptr; };
  const char* trace = std::getenv("KESTRUNE_TRACE_STARTUP");
  return {
      .compositing = shellkit::compositing_override(std::getenv("KESTRUNE_COMPOSITING")),
      .web_console = set("KESTRUNE_WEB_CONSOLE"),
      .context_menu_trace = set("KESTRUNE_CONTEXT_MENU_TRACE"),
      .find_trace = set("KESTRUNE_FIND_TRACE"),
      .startup_trace = trace != nullptr && std::string_view(trace) == "1",
  };
}

std::expected<shellkit::Settings, std::string> make_settings() {
  auto capability = shellkit::parse_capability(default_capability_json, command_permissions());
  if (!capability) {
    return std::unexpected(capability.error());
  }
  shellkit::Settings s;
  s.product_name = product_name;
  s.version = config::version;
  s.identifier = desktop_id;
  s.package_name = "kestrune-desktop";
  s.executable_name = "kestrune_desktop";  // also in the build tree
  s.local_scheme = local_scheme;
  s.page_api_name = "__QV_DESKTOP_IPC";
  // The page is handed over still Brotli-compressed; nothing here unpacks it.
  s.assets = {{"/index.html", "text/html; charset=utf-8", index_html_br}};
  s.service_settings = {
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
