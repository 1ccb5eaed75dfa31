/*
 * Points a web context at the extension folder beside the running executable and fills in the data
 * its new web processes start with. Both public functions go through one helper that writes the
 * whole dictionary afresh, so installing also drops a rule set earlier: install first, then set
 * the rule.
 */
#include "shellkit/gtk/gtk_web_extension.h"

#include <filesystem>

#include "shellkit/gtk/web_extension/initialization_data.h"

namespace shellkit::gtk {

namespace {

constexpr const char* extension_file = "libshellkit-navigation-guard.so";

std::filesystem::path web_extension_folder() {
  std::error_code ec;
  // The link gives the executable's own path, whatever the working directory: /opt/app/bin/tool
  // leads to /opt/app/bin/web-extensions. An unreadable link gives an empty path, which
  // install_web_extension treats as not installed.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return {};
  }
  return self.parent_path() / "web-extensions";
}

// The initialization data the extension reads: a dictionary, with the rule
// when there is one.
void set_initialization_data(WebKitWebContext* context, const NavigationRule* rule) {
  GVariantDict data;
  g_variant_dict_init(&data, nullptr);
  if (rule != nullptr) {
    g_variant_dict_insert(&data, web_extension::navigation_rule_key, "s", rule->to_json().c_str());
  }
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_dict_end(&data));
}

}  // namespace

Status install_web_extension(WebKitWebContext* context) {
  const auto folder = web_extension_folder();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_regular_file(folder / extension_file, ec)) {
    return std::unexpected("the web engine's extension is not installed: " + (folder / extension_file).string());
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  set_initialization_data(context, nullptr);
  return {};
}

void set_web_extension_rule(WebKitWebContext* context, const NavigationRule& rule) {
  set_initialization_data(context, &rule);
}

}  // namespace shellkit::gtk
