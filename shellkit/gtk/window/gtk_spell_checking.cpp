/*
 * Turns a list of wanted dictionaries into the web context's spell checking state, and that state
 * back into check items of a context menu. The context itself holds the state: nothing is cached
 * here, so each menu reads afresh what the engine has loaded. A pick changes nothing by itself; it
 * only reaches the caller's callback, which has to apply the new choice.
 */
#include "shellkit/gtk/window/gtk_spell_checking.h"

#include <enchant.h>

#include <algorithm>

#include "shellkit/gtk/gtk_guard.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

// What one menu item reports when picked. It owns copies, as the item can be activated after the
// call that built the menu has returned.
struct Pick {
  std::function<void(const std::string&, bool)> chosen;
  std::string dictionary;
  bool use;
};

void on_pick(GSimpleAction*, GVariant*, gpointer data) {
  guarded("spelling language", [&] {
    const auto* pick = static_cast<const Pick*>(data);
    if (pick->chosen) {
      pick->chosen(pick->dictionary, pick->use);
    }
  });
}

}  // namespace

std::vector<std::string> set_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages) {
  std::vector<const gchar*> names;
  for (const std::string& language : languages) {
    names.push_back(language.c_str());
  }
  // The engine takes a null-terminated array; its pointers borrow from languages, which outlives
  // the call.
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

std::vector<std::string> installed_dictionaries() {
  std::vector<std::string> found;
  EnchantBroker* broker = enchant_broker_init();
  if (broker == nullptr) {
    return found;
  }
  enchant_broker_list_dicts(
      broker,
      [](const char* tag, const char*, const char*, const char*, void* data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(tag);
      },
      &found);
  enchant_broker_free(broker);
  std::ranges::sort(found);
  // unique drops only neighbouring duplicates, so the sort must come first.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void add_spelling_menu(WebKitContextMenu* menu, WebKitWebContext* context, const std::string& title,
                       const std::vector<std::string>& installed,
                       const std::function<void(const std::string&, bool)>& chosen) {
  if (installed.empty()) {
    return;
  }
  std::vector<std::string> in_use;
  // With checking off, in_use stays empty and every item is unchecked, whatever languages the
  // context still lists.
  if (webkit_web_context_get_spell_checking_enabled(context)) {
    if (const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context); loaded != nullptr) {
      for (; *loaded != nullptr; ++loaded) {
        in_use.emplace_back(*loaded);
      }
    }
  }
  WebKitContextMenu* languages = webkit_context_menu_new();
  for (const std::string& dictionary : installed) {
    const bool used = std::ranges::find(in_use, dictionary) != in_use.end();
    // A stateful action with a boolean state is shown as a check item.
    GObjectPtr<GSimpleAction> action = adopt(g_simple_action_new_stateful(
        ("shellkit-spelling-" + dictionary).c_str(), nullptr, g_variant_new_boolean(used ? TRUE : FALSE)));
    // The pick carries the opposite of the state shown: a dictionary in use gets false, an unused
    // one true. The signal's closure owns the Pick and deletes it when the handler goes away with
    // the action.
    g_signal_connect_data(
        action.get(), "activate", G_CALLBACK(on_pick), new Pick{chosen, dictionary, !used},
        [](gpointer data, GClosure*) { delete static_cast<Pick*>(data); }, GConnectFlags(0));
    webkit_context_menu_append(
        languages, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), dictionary.c_str(), nullptr));
  }
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu(title.c_str(), languages));
}

}  // namespace shellkit::gtk
