#pragma once
// The UI language, derived from the user's first preferred language each time
// a localized text is produced.

#include <string>

namespace kestrune {

enum class UiLanguage { en, pl, sv };

// The lower-cased primary language of the first preferred language ("sv" for
// sv-SE), or "" when the system reports none. On Linux the preference is the
// first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG (empty values are
// skipped); a POSIX locale's ".codeset" and "@modifier" are not part of it.
std::string os_language();

// Exactly "sv" gives Swedish, exactly "pl" Polish, anything else English.
UiLanguage ui_language_from(std::string_view os_language);
UiLanguage ui_language();

// One text in the three UI languages.
struct LocalizedText {
  const char* en;
  const char* pl;
  const char* sv;
  constexpr const char* in(UiLanguage language) const {
    switch (language) {
      case UiLanguage::pl: return pl;
      case UiLanguage::sv: return sv;
      case UiLanguage::en: break;
    }
    return en;
  }
};

}  // namespace kestrune
