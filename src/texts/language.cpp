/*
 * Reads the environment afresh on each call, cuts the first preference down to its primary
 * language and maps that to a UI language.
 */
#include "src/texts/language.h"

#include <cstdlib>
#include <string_view>

namespace kestrune {

namespace {

std::string first_preference() {
  if (const char* language = std::getenv("LANGUAGE"); language != nullptr && language[0] != '\0') {
    const std::string_view list(language);
    // Without a colon the whole value is taken: "sv:en" and "sv" both give "sv".
    return std::string(list.substr(0, list.find(':')));
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace

std::string os_language() {
  std::string tag = first_preference();
  // A POSIX locale name carries its codeset and modifier after the tag.
  tag = tag.substr(0, tag.find_first_of(".@"));
  // "sv_SE.UTF-8" is "sv_SE" here and becomes "sv"; "C" ends as "c", which maps to English.
  std::string primary = tag.substr(0, tag.find_first_of("-_"));
  for (char& c : primary) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return primary;
}

UiLanguage ui_language_from(std::string_view os_language) {
  if (os_language == "sv") {
    return UiLanguage::sv;
  }
  if (os_language == "pl") {
    return UiLanguage::pl;
  }
  return UiLanguage::en;
}

UiLanguage ui_language() { return ui_language_from(os_language()); }

}  // namespace kestrune
