// The entry point of the web engine's extension: starts its parts with what
// the window's process gave it.

#include "shellkit/gtk/web_extension/web_extension.h"

#include "shellkit/gtk/web_extension/initialization_data.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* data) {
  namespace parts = shellkit::gtk::web_extension;
  // First: the bridge's world must exist before a page's scripts name it.
  parts::start_page_bridge(extension);
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) {
    // Not what the window writes: hold every top-frame request back.
    parts::start_navigation_guard(extension, std::string());
    return;
  }
  GVariant* rule = g_variant_lookup_value(data, parts::navigation_rule_key, nullptr);
  if (rule == nullptr) {
    return;  // the application has no rule
  }
  parts::start_navigation_guard(
      extension, g_variant_is_of_type(rule, G_VARIANT_TYPE_STRING) ? g_variant_get_string(rule, nullptr) : "");
  g_variant_unref(rule);
}
