#include "src/spelling/spell_checking.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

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
      entries.emplace_back(list.substr(0, end));
      list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
      entries.emplace_back(value);
      break;
    }
  }
  std::vector<std::string> dictionaries;
  for (std::string entry : entries) {
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry.empty() || entry == "C" || entry == "POSIX") {
      continue;
    }
    std::string primary = entry.substr(0, entry.find_first_of("-_"));
    std::string region = primary.size() < entry.size() ? entry.substr(primary.size() + 1) : "";
    std::ranges::transform(primary, primary.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::ranges::transform(region, region.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (primary.size() < 2 || !std::ranges::all_of(primary, [](char c) { return c >= 'a' && c <= 'z'; })) {
      continue;
    }
    const UiLanguage ui = ui_language_from(primary);
    std::string dictionary;
    if (ui != UiLanguage::en || primary == "en") {
      dictionary = spelling_dictionary(ui);
    } else {
      std::string own = primary;
      std::ranges::transform(own, own.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      dictionary = primary + "_" + (region.empty() ? own : region);
    }
    if (std::ranges::find(dictionaries, dictionary) == dictionaries.end()) {
      dictionaries.push_back(std::move(dictionary));
    }
  }
  return dictionaries;
}

std::vector<std::string> start_spell_checking(const shellkit::AppHandle& app) {
  const auto wanted = preferred_dictionaries();
  auto in_use = wanted.empty() ? shellkit::Result<std::vector<std::string>>(std::vector<std::string>{})
                               : app->set_spell_checking(wanted);
  if (in_use && !in_use->empty()) {
    return *in_use;
  }
  if (std::ranges::find(wanted, english) == wanted.end() || wanted.empty()) {
    in_use = app->set_spell_checking({english});
    if (in_use) {
      return *in_use;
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
}

}  // namespace kestrune
