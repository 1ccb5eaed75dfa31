#pragma once
// Spell checking of the pages' text fields, in the UI language.

#include <string>
#include <vector>

#include "shellkit/app/app.h"
#include "src/texts/language.h"

namespace kestrune {

// The dictionary of the UI language: "en_US", "pl_PL", "sv_SE".
std::string spelling_dictionary(UiLanguage language);

// Turns spell checking on in the UI language's dictionary, or in English
// when that one is not installed; returns the dictionaries in use (empty:
// none is installed, spell checking stays off). The engine's context menu
// offers the dictionary's suggestions. UI thread; before the first window
// or after, it applies to every window.
std::vector<std::string> start_spell_checking(const shellkit::AppHandle& app);

// Starts spell checking when the user first types in a page: loading a
// dictionary takes the UI thread 0.1 to 0.5 s and several MiB, which a start
// should not wait for and a run without typing does not need.
void start_spell_checking_on_typing(const shellkit::AppHandle& app);

}  // namespace kestrune
