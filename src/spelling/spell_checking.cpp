/*
 * Works out which installed dictionaries check the user's spelling and hands that list to the
 * engine. A choice kept in Preferences comes first; without a usable one, the locale variables are
 * turned into dictionary names, with English as the last resort. Start-up and context-menu changes
 * share this decision, so a user's first change starts from the default list and stores the result
 * as an explicit choice. The callbacks registered at the end hold the application weakly and do
 * nothing once it is gone.
 */
#include "src/spelling/spell_checking.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "src/desktop/preferences.h"

namespace kestrune {

namespace {

constexpr char english[] = "en_US";

}  // namespace

std::string spelling_dictionary(UiLanguage language) {
  switch (language) {
    case UiLanguage::pl: return "pl_PL";
    case UiLanguage::sv: return "sv_SE";
    case UiLanguage::en: break;
  }
  return english;
}

std::vector<std::string> preferred_dictionaries() {
  std::vector<std::string> entries;
  if (const char* language = std::getenv("LANGUAGE"); language != nullptr) {
    std::string_view list(language);
    while (!list.empty()) {
      const auto end = list.find(':');
      // With no colon left, end is npos and substr takes the rest. "sv:en_GB" gives "sv", then
      // "en_GB"; the empty entry in "sv::en" is added too and dropped by the loop below.
      entries.emplace_back(list.substr(0, end));
      list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // A variable set to the empty string is passed over as if unset, so an empty LC_ALL lets
    // LC_MESSAGES or LANG decide.
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
      entries.emplace_back(value);
      break;
    }
  }
  std::vector<std::string> dictionaries;
  for (std::string entry : entries) {
    // "de_AT.UTF-8" becomes "de_AT". The cut has to come before the comparison, or "C.UTF-8" would
    // not be recognised as "C".
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry.empty() || entry == "C" || entry == "POSIX") {
      continue;
    }
    std::string primary = entry.substr(0, entry.find_first_of("-_"));
    // Without a separator the primary part is the whole entry, and substr(primary.size() + 1)
    // would start past the end and throw; the size test prevents that for a bare "de".
    std::string region = primary.size() < entry.size() ? entry.substr(primary.size() + 1) : "";
    // The unsigned char parameter matters: passing a negative char to tolower or toupper is
    // undefined behaviour.
    std::ranges::transform(primary, primary.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::ranges::transform(region, region.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (primary.size() < 2 || !std::ranges::all_of(primary, [](char c) { return c >= 'a' && c <= 'z'; })) {
      continue;
    }
    const UiLanguage ui = ui_language_from(primary);
    std::string dictionary;
    // ui_language_from() answers English for every language it does not know, so the primary part
    // tells real English from the rest. "en_GB" becomes "en_US", "pt_br" becomes "pt_BR" and a
    // bare "de" becomes "de_DE".
    if (ui != UiLanguage::en || primary == "en") {
      dictionary = spelling_dictionary(ui);
    } else {
      std::string own = primary;
      std::ranges::transform(own, own.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      dictionary = primary + "_" + (region.empty() ? own : region);
    }
    // Different entries can lead to one dictionary, as "sv_SE" and "sv_FI" do; the first keeps its
    // place in the order.
    if (std::ranges::find(dictionaries, dictionary) == dictionaries.end()) {
      dictionaries.push_back(std::move(dictionary));
    }
  }
  return dictionaries;
}

namespace {

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::ranges::find(list, name) != list.end();
}

// The dictionaries to use, before the engine loads them; with report, the
// chosen names that are refused are told.
std::vector<std::string> wanted_dictionaries(const shellkit::AppHandle& app, bool report) {
  const auto installed = app->installed_dictionaries();
  std::vector<std::string> wanted;
  if (const auto preferences = app->state<Preferences>()) {
    if (report && !preferences->spelling_languages_problem().empty()) {
      app->log_error(preferences->spelling_languages_problem() + "; the preferred languages' dictionaries are used");
    }
    if (const auto& chosen = preferences->spelling_languages()) {
      for (const auto& name : *chosen) {
        if (contains(installed, name)) {
          if (!contains(wanted, name)) {
            wanted.push_back(name);
          }
        } else if (report) {
          app->log_error("the spelling dictionary \"" + name + "\" chosen in " +
                         (app->config_dir() / "preferences.json").string() + " is not installed; left out");
        }
      }
      // An empty stored choice means the user switched every dictionary off and is returned as it
      // is. A non-empty choice with nothing installed falls through to the preferred languages
      // instead.
      if (!wanted.empty() || chosen->empty()) {
        return wanted;
      }
    }
  }
  for (const auto& name : preferred_dictionaries()) {
    if (contains(installed, name)) {
      wanted.push_back(name);
    }
  }
  if (wanted.empty() && contains(installed, english)) {
    wanted.push_back(english);
  }
  return wanted;
}

}  // namespace

std::vector<std::string> start_spell_checking(const shellkit::AppHandle& app) {
  auto in_use = app->set_spell_checking(wanted_dictionaries(app, true));
  // If the engine refuses the list, the caller sees an empty result, the same as when no
  // dictionary is in use.
  return in_use ? *in_use : std::vector<std::string>{};
}

shellkit::Status choose_dictionary(const shellkit::AppHandle& app, const std::string& dictionary, bool on) {
  if (!contains(app->installed_dictionaries(), dictionary)) {
    return std::unexpected("the spelling dictionary \"" + dictionary + "\" is not installed");
  }
  // Unreported here, so a missing dictionary is not logged again at each change. The list holds
  // installed names only, so storing it below also drops missing ones from the kept choice.
  auto wanted = wanted_dictionaries(app, false);
  if (on && !contains(wanted, dictionary)) {
    wanted.push_back(dictionary);
  } else if (!on) {
    std::erase(wanted, dictionary);
  }
  // The engine goes first, so a list it refuses is never stored. If storing fails afterwards, the
  // new dictionaries stay in use and the error says so.
  if (auto in_use = app->set_spell_checking(wanted); !in_use) {
    return std::unexpected(in_use.error());
  }
  if (const auto preferences = app->state<Preferences>()) {
    if (auto kept = preferences->set_spelling_languages(std::move(wanted)); !kept) {
      return std::unexpected("the spelling languages are used but could not be kept: " + kept.error());
    }
  }
  return {};
}

void start_spell_checking_on_typing(const shellkit::AppHandle& app) {
  std::weak_ptr<shellkit::App> weak = app;
  app->when_typing_starts([weak] {
    if (auto handle = weak.lock()) {
      (void)start_spell_checking(handle);
    }
  });
  app->when_spelling_chosen([weak](const std::string& dictionary, bool on) {
    if (auto handle = weak.lock()) {
      if (auto chosen = choose_dictionary(handle, dictionary, on); !chosen) {
        handle->log_error(chosen.error());
      }
    }
  });
}

}  // namespace kestrune
