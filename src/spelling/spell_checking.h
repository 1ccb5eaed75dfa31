#pragma once
// Spell checking of the pages' text fields, in every language the user
// prefers that has an installed dictionary.

#include <string>
#include <vector>

#include "shellkit/app/app.h"
#include "src/texts/language.h"

namespace kestrune {

// The dictionary of the UI language: "en_US", "pl_PL", "sv_SE".
std::string spelling_dictionary(UiLanguage language);

// The dictionaries of the user's preferred languages, in order and once
// each: every entry of LANGUAGE, then the locale (LC_ALL, LC_MESSAGES,
// LANG, the first set). English, Polish and Swedish take the UI languages'
// dictionaries (spelling_dictionary); another language its locale's
// territory ("de_AT") or, bare, its own ("de" is "de_DE"). "C" and "POSIX"
// name none.
std::vector<std::string> preferred_dictionaries();

// Turns spell checking on in every preferred dictionary that is installed,
// or in English when none of them is; returns the dictionaries in use (empty:
// none is installed, spell checking stays off). The engine's context menu
// offers the dictionary's suggestions. UI thread; before the first window
// or after, it applies to every window.
std::vector<std::string> start_spell_checking(const shellkit::AppHandle& app);

// Starts spell checking when the user first types in a page: loading a
// dictionary takes the UI thread 0.1 to 0.5 s and several MiB, which a start
// should not wait for and a run without typing does not need.
void start_spell_checking_on_typing(const shellkit::AppHandle& app);

}  // namespace kestrune
