#pragma once
// The localized application menu and what its items do.

#include <string_view>

#include "shellkit/app/app.h"
#include "src/texts/language.h"

namespace kestrune {

// The menu tree in the given language. An error comes from the menu model
// (an item it cannot make).
std::expected<shellkit::Menu, std::string> make_menu(UiLanguage language, std::string_view version);

// The find bar's texts in the language.
shellkit::FindBarTexts find_bar_texts(UiLanguage language);

// Builds the menu in the UI language and installs it as the application menu,
// with the find bar's texts in the same language.
// UI thread.
shellkit::Status build_menu(const shellkit::AppHandle& app);

// Applies a menu choice to the target window (the focused one, else main).
// Unknown identifiers and a missing target do nothing. UI thread.
void handle_menu_event(const shellkit::AppHandle& app, std::string_view id);

}  // namespace kestrune
