#pragma once
// The texts of the shell's own pages: the offline page and the sign-in's
// done page in the browser, in the UI languages.

#include "src/texts/language.h"

namespace kestrune::texts {

inline constexpr LocalizedText offline_message{"There is no internet.", "Nie ma internetu.",
                                               "Det finns inget internet."};
// The offline page on a working network: the web app's server does not
// answer, or the page's engine process ended twice within a minute.
inline constexpr LocalizedText offline_not_answering{"Kestrune is not answering.", "Kestrune nie odpowiada.",
                                                     "Kestrune svarar inte."};
inline constexpr LocalizedText offline_page_stopped{"The page stopped unexpectedly.",
                                                    "Strona nieoczekiwanie przesta\u0142a dzia\u0142a\u0107.",
                                                    "Sidan slutade ov\u00e4ntat att fungera."};
inline constexpr LocalizedText offline_retry{"Try again", "Spr\u00f3buj ponownie", "F\u00f6rs\u00f6k igen"};

inline constexpr LocalizedText sign_in_done{"Done! Return to the Kestrune app.",
                                            "Gotowe! Wr\u00f3\u0107 do aplikacji Kestrune.",
                                            "Klart! G\u00e5 tillbaka till Kestrune-appen."};
// Anything else that reaches the sign-in's port; not translated.
inline constexpr char sign_in_ignored[] = "Ignored.";

// The page's language attribute.
inline constexpr LocalizedText html_lang{"en", "pl", "sv"};

}  // namespace kestrune::texts
