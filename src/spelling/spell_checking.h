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

// Turns spell checking on in the dictionaries the user chose in a text
// field's context menu (kept in Preferences), each one that is installed: a
// name from the file that is not is refused with an error on the program's
// error stream, and when none of them is, the choice counts as not made.
// Without a choice: every preferred dictionary that is installed, or English
// when none of them is. Returns the dictionaries in use (empty: none is
// installed or the user chose none, spell checking stays off). The engine's
// context menu offers the dictionary's suggestions. UI thread; before the
// first window or after, it applies to every window.
std::vector<std::string> start_spell_checking(const shellkit::AppHandle& app);

// The user adds (on) or removes an installed dictionary: the dictionaries in
// use change at once and the choice is kept (Preferences). A dictionary that
// is not installed is refused (the error says so) and nothing changes.
shellkit::Status choose_dictionary(const shellkit::AppHandle& app, const std::string& dictionary, bool on);

// Starts spell checking when the user first types in a page: loading a
// dictionary takes the UI thread 0.1 to 0.5 s and several MiB, which a start
// should not wait for and a run without typing does not need. From then on
// the context menu's choices (choose_dictionary) are followed.
void start_spell_checking_on_typing(const shellkit::AppHandle& app);

}  // namespace kestrune
