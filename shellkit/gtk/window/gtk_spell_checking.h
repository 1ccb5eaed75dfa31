#pragma once
// Spell checking of text fields for every web view of a context.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace shellkit::gtk {

// Asks the engine for these dictionaries ("pl_PL") and returns those it
// could load (installed ones); spell checking is on exactly when one could.
// UI thread only.
std::vector<std::string> set_spell_checking(WebKitWebContext* context, const std::vector<std::string>& languages);

}  // namespace shellkit::gtk
