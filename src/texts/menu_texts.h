/*
 * Compile-time constants, each holding one text in three languages; in() picks one and returns it
 * as written, with the "_" mark and any placeholder still inside. Among the edit commands, for
 * instance, the marked letters all differ within each language, so a changed label needs its
 * letter checked against its neighbours.
 */
#pragma once
// The labels of the application menu and the find bar, in the UI languages.
// Menu labels mark their access key (Alt+key) with "_" before it; the
// label shown is the text without the mark.

#include "src/texts/language.h"

namespace kestrune::texts {

using Text = LocalizedText;

// The order is en, pl, sv; all three are plain strings, so a swapped pair still compiles and shows
// the wrong language.
inline constexpr Text about{"_About Kestrune", "_O Kestrune", "_Om Kestrune"};
inline constexpr Text settings{"_Settings\u2026", "_Ustawienia\u2026", "_Inst\u00e4llningar\u2026"};
inline constexpr Text hide{"_Hide Kestrune", "U_kryj Kestrune", "_G\u00f6m Kestrune"};
inline constexpr Text quit{"_Quit Kestrune", "_Zako\u0144cz Kestrune", "_Avsluta Kestrune"};
inline constexpr Text file{"_File", "_Plik", "_Arkiv"};
inline constexpr Text new_tab{"_New Website", "_Nowa witryna", "_Ny hemsida"};
// Swedish marks the f here; S is the letter of "_Skriv ut" below.
inline constexpr Text close_tab{"_Close Tab", "_Zamknij kart\u0119", "St\u00e4ng _flik"};
inline constexpr Text open_in_browser{"_Open in Browser", "_Otw\u00f3rz w przegl\u0105darce",
                                      "\u00d6ppna i _webbl\u00e4saren"};
inline constexpr Text print{"_Print\u2026", "_Drukuj\u2026", "_Skriv ut\u2026"};
inline constexpr Text edit{"_Edit", "_Edycja", "_Redigera"};
inline constexpr Text undo{"_Undo", "_Cofnij", "\u00c5_ngra"};
inline constexpr Text redo{"_Redo", "_Pon\u00f3w", "_G\u00f6r om"};
inline constexpr Text cut{"Cu_t", "Wy_tnij", "Klipp _ut"};
inline constexpr Text copy{"_Copy", "_Kopiuj", "_Kopiera"};
inline constexpr Text paste{"_Paste", "_Wklej", "Klistra _in"};
inline constexpr Text select_all{"Select _All", "_Zaznacz wszystko", "_Markera allt"};
inline constexpr Text find{"_Find\u2026", "Znaj_d\u017a\u2026", "_S\u00f6k\u2026"};
inline constexpr Text view{"_View", "_Widok", "_Visa"};
inline constexpr Text reload{"_Reload", "_Od\u015bwie\u017c", "_Ladda om"};
inline constexpr Text zoom_in{"Zoom _In", "_Powi\u0119ksz", "Zooma _in"};
inline constexpr Text zoom_out{"Zoom _Out", "Po_mniejsz", "Zooma _ut"};
inline constexpr Text zoom_actual{"_Actual Size", "_Rozmiar rzeczywisty", "_Verklig storlek"};
inline constexpr Text window{"_Window", "_Okno", "_F\u00f6nster"};
inline constexpr Text minimize{"_Minimize", "_Minimalizuj", "_Minimera"};
inline constexpr Text close_window{"_Close Window", "_Zamknij okno", "_St\u00e4ng f\u00f6nster"};
// Polish marks the m here; P is already the letter of "_Plik".
inline constexpr Text help_menu{"_Help", "Po_moc", "_Hj\u00e4lp"};
inline constexpr Text help{"Kestrune _Help", "_Pomoc Kestrune", "_Hj\u00e4lp f\u00f6r Kestrune"};

inline constexpr Text find_placeholder{"Find in page", "Znajd\u017a na stronie", "S\u00f6k p\u00e5 sidan"};
// The number comes after a colon, so the words need no plural forms: Polish would otherwise change
// them between 1, 2 and 5 matches.
inline constexpr Text find_matches{"Matches: {count}", "Wyniki: {count}", "Tr\u00e4ffar: {count}"};
inline constexpr Text find_no_matches{"No matches", "Brak wynik\u00f3w", "Inga tr\u00e4ffar"};
inline constexpr Text find_previous{"Previous match", "Poprzedni wynik", "F\u00f6reg\u00e5ende tr\u00e4ff"};
inline constexpr Text find_next{"Next match", "Nast\u0119pny wynik", "N\u00e4sta tr\u00e4ff"};
inline constexpr Text find_close{"Close the find bar", "Zamknij pasek wyszukiwania", "St\u00e4ng s\u00f6kf\u00e4ltet"};

}  // namespace kestrune::texts
