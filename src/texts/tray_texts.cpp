/*
 * Builds the tray's unread line from the number and a word whose form follows the language's
 * plural rule.
 */
#include "src/texts/tray_texts.h"

namespace kestrune::texts {

std::string tray_unread(UiLanguage language, std::int64_t count) {
  const std::string number = std::to_string(count);
  switch (language) {
    case UiLanguage::pl: {
      // Polish: 1 nieprzeczytana, 2-4 (not 12-14) nieprzeczytane, else nieprzeczytanych.
      const auto ones = count % 10;
      // Holds the last two digits, not the tens digit: 112 gives 12 and takes "nieprzeczytanych",
      // while 22 takes "nieprzeczytane". 21 ends in 1 but is not 1, so it also takes
      // "nieprzeczytanych".
      const auto tens = count % 100;
      const char* word = count == 1                                           ? "nieprzeczytana"
                         : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "nieprzeczytane"
                                                                              : "nieprzeczytanych";
      return "Kestrune: " + number + " " + word;
    }
    case UiLanguage::sv: return "Kestrune: " + number + (count == 1 ? " ol\u00e4st" : " ol\u00e4sta");
    case UiLanguage::en: break;
  }
  return "Kestrune: " + number + " unread";
}

}  // namespace kestrune::texts
