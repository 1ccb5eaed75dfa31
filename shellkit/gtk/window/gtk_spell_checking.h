#pragma once
// Spell checking of text fields for every web view of a context, and the
// spelling part of a text field's context menu.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace shellkit::gtk {

// Asks the engine for these dictionaries ("pl_PL") and returns those it
// could load (installed ones); spell checking is on exactly when one could.
// UI thread only.
std::vector<std::string> set_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages);

// The dictionaries Enchant (the engine's spell checker) finds installed,
// sorted, once each.
std::vector<std::string> installed_dictionaries();

// Appends to a text field's context menu a submenu titled title with a check
// item per installed dictionary, checked when the context uses it; picking
// one calls chosen(dictionary, whether it is to be used now). Nothing is
// added when no dictionary is installed.
void add_spelling_menu(WebKitContextMenu* menu, WebKitWebContext* context, const std::string& title,
                       const std::vector<std::string>& installed,
                       const std::function<void(const std::string&, bool)>& chosen);

}  // namespace shellkit::gtk
