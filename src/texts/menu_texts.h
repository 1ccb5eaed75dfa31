#pragma once
// The labels of the application menu and the find bar, in the UI languages.

#include "src/texts/language.h"

namespace kestrune::texts {

using Text = LocalizedText;

inline constexpr Text about{"About Kestrune", "O Kestrune", "Om Kestrune"};
inline constexpr Text settings{"Settings\u2026", "Ustawienia\u2026", "Inst\u00e4llningar\u2026"};
inline constexpr Text hide{"Hide Kestrune", "Ukryj Kestrune", "G\u00f6m Kestrune"};
inline constexpr Text quit{"Quit Kestrune", "Zako\u0144cz Kestrune", "Avsluta Kestrune"};
inline constexpr Text file{"File", "Plik", "Arkiv"};
inline constexpr Text new_tab{"New Website", "Nowa witryna", "Ny hemsida"};
inline constexpr Text close_tab{"Close Tab", "Zamknij kart\u0119", "St\u00e4ng flik"};
inline constexpr Text open_in_browser{"Open in Browser", "Otw\u00f3rz w przegl\u0105darce",
                                      "\u00d6ppna i webbl\u00e4saren"};
inline constexpr Text print{"Print\u2026", "Drukuj\u2026", "Skriv ut\u2026"};
inline constexpr Text edit{"Edit", "Edycja", "Redigera"};
inline constexpr Text undo{"Undo", "Cofnij", "\u00c5ngra"};
inline constexpr Text redo{"Redo", "Pon\u00f3w", "G\u00f6r om"};
inline constexpr Text cut{"Cut", "Wytnij", "Klipp ut"};
inline constexpr Text copy{"Copy", "Kopiuj", "Kopiera"};
inline constexpr Text paste{"Paste", "Wklej", "Klistra in"};
inline constexpr Text select_all{"Select All", "Zaznacz wszystko", "Markera allt"};
inline constexpr Text find{"Find\u2026", "Znajd\u017a\u2026", "S\u00f6k\u2026"};
inline constexpr Text view{"View", "Widok", "Visa"};
inline constexpr Text reload{"Reload", "Od\u015bwie\u017c", "Ladda om"};
inline constexpr Text zoom_in{"Zoom In", "Powi\u0119ksz", "Zooma in"};
inline constexpr Text zoom_out{"Zoom Out", "Pomniejsz", "Zooma ut"};
inline constexpr Text zoom_actual{"Actual Size", "Rozmiar rzeczywisty", "Verklig storlek"};
inline constexpr Text window{"Window", "Okno", "F\u00f6nster"};
inline constexpr Text minimize{"Minimize", "Minimalizuj", "Minimera"};
inline constexpr Text close_window{"Close Window", "Zamknij okno", "St\u00e4ng f\u00f6nster"};
inline constexpr Text help_menu{"Help", "Pomoc", "Hj\u00e4lp"};
inline constexpr Text help{"Kestrune Help", "Pomoc Kestrune", "Hj\u00e4lp f\u00f6r Kestrune"};

inline constexpr Text find_placeholder{"Find in page", "Znajd\u017a na stronie", "S\u00f6k p\u00e5 sidan"};
inline constexpr Text find_matches{"Matches: {count}", "Wyniki: {count}", "Tr\u00e4ffar: {count}"};
inline constexpr Text find_no_matches{"No matches", "Brak wynik\u00f3w", "Inga tr\u00e4ffar"};

}  // namespace kestrune::texts
