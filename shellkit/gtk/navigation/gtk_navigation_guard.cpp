/*
 * Points a web context at the navigation guard's extension and hands it the rule as JSON text. The
 * context is changed only after the guard's file has been found.
 */
#include "shellkit/gtk/navigation/gtk_navigation_guard.h"

#include <filesystem>

namespace shellkit::gtk {

namespace {

constexpr const char* guard_file = "libshellkit-navigation-guard.so";

// Follows the running executable rather than the working directory: /opt/app/bin/program gives
// /opt/app/bin/web-extensions. An empty path means the link could not be read.
std::filesystem::path navigation_guard_folder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return {};
  }
  return self.parent_path() / "web-extensions";
}

}  // namespace

Status install_navigation_guard(WebKitWebContext* context, const NavigationRule& rule) {
  const auto folder = navigation_guard_folder();
  std::error_code ec;
  // An error while looking counts as not installed.
  if (folder.empty() || !std::filesystem::is_regular_file(folder / guard_file, ec)) {
    return std::unexpected("the web engine's navigation guard is not installed: " + (folder / guard_file).string());
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(rule.to_json().c_str()));
  return {};
}

}  // namespace shellkit::gtk
