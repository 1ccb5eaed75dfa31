/*
 * Keeps the wording of the menu and the find bar in three languages, builds the menu tree from it
 * and acts on what is picked. build_menu reads the UI language once, uses it for both the tree and
 * the find bar, and hands them to the backend. Picks come back as identifier strings to
 * handle_menu_event, which looks up the target window first and then either calls it directly or
 * sends its page an event. The identifiers in the item table, the handler's branches and the
 * forwarded list have to agree.
 */
#include "src/menu/menu.h"

#include <array>

#include "src/menu/zoom.h"
#include "src/windows/desktop_window.h"

namespace kestrune {

namespace {

using shellkit::MenuItem;
using shellkit::PredefinedItem;

using Text = LocalizedText;

// Each text stands in English, Polish and Swedish, in that order, and in(lang) picks one; a
// swapped pair would compile and show the wrong language.
constexpr Text about{"About Kestrune", "O Kestrune", "Om Kestrune"};
constexpr Text settings{"Settings\u2026", "Ustawienia\u2026", "Inst\u00e4llningar\u2026"};
constexpr Text hide{"Hide Kestrune", "Ukryj Kestrune", "G\u00f6m Kestrune"};
constexpr Text quit{"Quit Kestrune", "Zako\u0144cz Kestrune", "Avsluta Kestrune"};
constexpr Text file{"File", "Plik", "Arkiv"};
// The label is free to differ from the identifier: this item is new-tab to the handler and the
// page, whatever it is called on screen.
constexpr Text new_tab{"New Website", "Nowa witryna", "Ny hemsida"};
constexpr Text close_tab{"Close Tab", "Zamknij kart\u0119", "St\u00e4ng flik"};
constexpr Text open_in_browser{"Open in Browser", "Otw\u00f3rz w przegl\u0105darce", "\u00d6ppna i webbl\u00e4saren"};
constexpr Text print{"Print\u2026", "Drukuj\u2026", "Skriv ut\u2026"};
constexpr Text edit{"Edit", "Edycja", "Redigera"};
constexpr Text undo{"Undo", "Cofnij", "\u00c5ngra"};
constexpr Text redo{"Redo", "Pon\u00f3w", "G\u00f6r om"};
constexpr Text cut{"Cut", "Wytnij", "Klipp ut"};
constexpr Text copy{"Copy", "Kopiuj", "Kopiera"};
constexpr Text paste{"Paste", "Wklej", "Klistra in"};
constexpr Text select_all{"Select All", "Zaznacz wszystko", "Markera allt"};
constexpr Text find{"Find\u2026", "Znajd\u017a\u2026", "S\u00f6k\u2026"};
constexpr Text view{"View", "Widok", "Visa"};
constexpr Text reload{"Reload", "Od\u015bwie\u017c", "Ladda om"};
constexpr Text zoom_in{"Zoom In", "Powi\u0119ksz", "Zooma in"};
constexpr Text zoom_out{"Zoom Out", "Pomniejsz", "Zooma ut"};
constexpr Text zoom_actual{"Actual Size", "Rozmiar rzeczywisty", "Verklig storlek"};
constexpr Text window{"Window", "Okno", "F\u00f6nster"};
constexpr Text minimize{"Minimize", "Minimalizuj", "Minimera"};
constexpr Text close_window{"Close Window", "Zamknij okno", "St\u00e4ng f\u00f6nster"};
constexpr Text help_menu{"Help", "Pomoc", "Hj\u00e4lp"};
constexpr Text help{"Kestrune Help", "Pomoc Kestrune", "Hj\u00e4lp f\u00f6r Kestrune"};

constexpr Text find_placeholder{"Find in page", "Znajd\u017a na stronie", "S\u00f6k p\u00e5 sidan"};
// {count} stands in each translation and is handed on unfilled; a translation without it would
// have no place for the number.
constexpr Text find_matches{"Matches: {count}", "Wyniki: {count}", "Tr\u00e4ffar: {count}"};
constexpr Text find_no_matches{"No matches", "Brak wynik\u00f3w", "Inga tr\u00e4ffar"};

constexpr char product_name[] = "Kestrune";

// Items forwarded to the page of the target window as "menu://<id>".
constexpr std::array forwarded = {"settings", "help", "open-in-browser", "new-tab", "close-tab"};

}  // namespace

std::expected<shellkit::Menu, std::string> make_menu(UiLanguage lang, std::string_view version) {
  // The shell's own items first, in a fixed order; any failure ends the build.
  struct Own {
    const char* id;
    const Text* label;
    const char* accelerator;
  };
  // A row's position matters as well as its identifier: the names bound after the loop follow it.
  // The order on screen is set later, in the submenus.
  constexpr std::array own = {
      Own{"settings", &settings, "CmdOrCtrl+,"},      Own{"reload", &reload, "CmdOrCtrl+R"},
      Own{"zoom-in", &zoom_in, "CmdOrCtrl+Plus"},     Own{"zoom-out", &zoom_out, "CmdOrCtrl+Minus"},
      Own{"zoom-actual", &zoom_actual, "CmdOrCtrl+0"}, Own{"help", &help, nullptr},
      Own{"open-in-browser", &open_in_browser, nullptr}, Own{"new-tab", &new_tab, "CmdOrCtrl+T"},
      Own{"close-tab", &close_tab, "CmdOrCtrl+W"},    Own{"close-window", &close_window, "CmdOrCtrl+Shift+W"},
      Own{"print", &print, "CmdOrCtrl+P"},            Own{"find", &find, "CmdOrCtrl+F"},
  };
  std::array<MenuItem, own.size()> items;
  for (std::size_t i = 0; i < own.size(); ++i) {
    // A null accelerator must become nullopt, since making a string_view from a null pointer is
    // undefined behaviour; help and open-in-browser take this path.
    auto item = MenuItem::text_item(own[i].id, own[i].label->in(lang), true,
                                    own[i].accelerator ? std::optional<std::string_view>(own[i].accelerator)
                                                       : std::nullopt);
    if (!item) {
      return std::unexpected(item.error());
    }
    items[i] = std::move(*item);
  }
  // Position decides: the third name, i_zoom_in, is the third row, zoom-in. Adding a row means
  // adding a name at the same place, or this does not compile.
  auto& [i_settings, i_reload, i_zoom_in, i_zoom_out, i_zoom_actual, i_help, i_open, i_new_tab, i_close_tab,
         i_close_window, i_print, i_find] = items;

  const auto predefined = [lang](PredefinedItem which, const Text& label) {
    return MenuItem::predefined_item(which, label.in(lang));
  };

  shellkit::Menu menu;
  menu.submenus = {
      MenuItem::submenu(product_name,
                        {MenuItem::predefined_item(PredefinedItem::about, about.in(lang),
                                                   shellkit::AboutData{product_name, std::string(version)}),
                         MenuItem::separator(), i_settings, MenuItem::separator(),
                         predefined(PredefinedItem::hide, hide), MenuItem::separator(),
                         predefined(PredefinedItem::quit, quit)}),
      MenuItem::submenu(file.in(lang),
                        {i_new_tab, i_close_tab, MenuItem::separator(), i_open, MenuItem::separator(), i_print}),
      MenuItem::submenu(edit.in(lang),
                        {predefined(PredefinedItem::undo, undo), predefined(PredefinedItem::redo, redo),
                         MenuItem::separator(), predefined(PredefinedItem::cut, cut),
                         predefined(PredefinedItem::copy, copy), predefined(PredefinedItem::paste, paste),
                         predefined(PredefinedItem::select_all, select_all), MenuItem::separator(), i_find}),
      MenuItem::submenu(view.in(lang), {i_reload, MenuItem::separator(), i_zoom_in, i_zoom_out, i_zoom_actual}),
      MenuItem::submenu(window.in(lang), {predefined(PredefinedItem::minimize, minimize), i_close_window}),
      MenuItem::submenu(help_menu.in(lang), {i_help}),
  };
  return menu;
}

shellkit::FindBarTexts find_bar_texts(UiLanguage lang) {
  return shellkit::FindBarTexts{find_placeholder.in(lang), find_matches.in(lang), find_no_matches.in(lang)};
}

shellkit::Status build_menu(const shellkit::AppHandle& app) {
  const UiLanguage lang = ui_language();
  // An item that cannot be made ends the set-up here, before the backend has been given anything.
  auto menu = make_menu(lang, app->settings().version);
  if (!menu) {
    return std::unexpected(menu.error());
  }
  // Comes before the menu, so a failure here leaves the menu uninstalled.
  if (auto texts = app->backend().set_find_bar_texts(find_bar_texts(lang)); !texts) {
    return texts;
  }
  return app->backend().set_menu(*menu);
}

void handle_menu_event(const shellkit::AppHandle& app, std::string_view id) {
  const auto target = focused_desktop_window(app);
  if (!target) {
    return;
  }
  if (id == "reload") {
    (void)target->reload();
  } else if (id == "zoom-in") {
    // Zooming in and out pass the same step with opposite signs; zoom-actual passes a level
    // instead.
    zoom_by(*target, zoom_step_milli);
  } else if (id == "zoom-out") {
    zoom_by(*target, -zoom_step_milli);
  } else if (id == "zoom-actual") {
    apply_zoom(*target, zoom_default_milli);
  } else if (id == "close-window") {
    (void)target->request_close();
  } else if (id == "find") {
    (void)target->show_find_bar();
  } else if (id == "print") {
    (void)target->print();
  } else {
    // An identifier found in neither place runs through the loop without effect. The listed ones
    // are distinct, so a pick sends at most one event.
    for (const char* item : forwarded) {
      if (id == item) {
        app->emit_to(target->label(), "menu://" + std::string(id), nullptr);
      }
    }
  }
}

}  // namespace kestrune
