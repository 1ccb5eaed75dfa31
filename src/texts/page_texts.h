#pragma once
// The texts of the shell's own pages: the offline page and the sign-in's
// done page in the browser, in the UI languages.

#include "src/texts/language.h"

namespace kestrune::texts {

inline constexpr LocalizedText offline_message{"There is no internet.", "Nie ma internetu.",
                                               "Det finns inget internet."};
inline constexpr LocalizedText offline_retry{"Try again", "Spr\u00f3buj ponownie", "F\u00f6rs\u00f6k igen"};

inline constexpr LocalizedText sign_in_done{"Done! Return to the Kestrune app.",
                                            "Gotowe! Wr\u00f3\u0107 do aplikacji Kestrune.",
                                            "Klart! G\u00e5 tillbaka till Kestrune-appen."};
// Anything else that reaches the sign-in's port; not translated.
inline constexpr char sign_in_ignored[] = "Ignored.";

// The page's language attribute.
inline constexpr LocalizedText html_lang{"en", "pl", "sv"};

}  // namespace kestrune::texts
