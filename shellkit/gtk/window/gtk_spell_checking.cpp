/*
 * Hands the wanted languages to the web context, reads back which ones it accepted, and switches
 * spell checking on or off to match.
 */
#include "shellkit/gtk/window/gtk_spell_checking.h"

namespace shellkit::gtk {

std::vector<std::string> set_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages) {
  std::vector<const gchar*> names;
  for (const std::string& language : languages) {
    names.push_back(language.c_str());
  }
  // WebKit expects a null-terminated array; the pointers borrow from languages, which outlives the
  // call.
  names.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(context, names.data());
  // The engine keeps only the dictionaries it could load.
  std::vector<std::string> in_use;
  if (const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context); loaded != nullptr) {
    for (; *loaded != nullptr; ++loaded) {
      in_use.emplace_back(*loaded);
    }
  }
  webkit_web_context_set_spell_checking_enabled(context, in_use.empty() ? FALSE : TRUE);
  return in_use;
}

}  // namespace shellkit::gtk
