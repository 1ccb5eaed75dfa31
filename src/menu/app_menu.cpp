/*
 * Builds the application menu from texts that carry their own access-key mark, installs it
 * together with the find bar's texts, and carries out what the user picks. An item and its effect
 * are tied by the identifier string: make_menu gives it and handle_menu_event compares it, so both
 * must change together. A pick either acts on the target window here or goes to that window's page
 * as an event. Predefined items get no identifier here and have no branch in the handler.
 */
#include "src/menu/app_menu.h"

#include <array>

#include "src/menu/zoom.h"
#include "src/texts/menu_texts.h"
#include "src/windows/desktop_window.h"

namespace kestrune {

namespace {

using shellkit::MenuItem;
using shellkit::PredefinedItem;

using namespace texts;

constexpr char product_name[] = "Kestrune";
// Carries the access-key mark, so it has to pass through marked(); the about data takes
// product_name, which has none.
constexpr char product_menu_title[] = "_Kestrune";

// The item with its label and access key from a marked text.
MenuItem marked(MenuItem item, std::string_view text) {
  // Overwrites the label the item was made with, which is why callers may create items with an
  // empty one.
  auto [label, mnemonic] = shellkit::split_mnemonic(text);
  item.label = std::move(label);
  item.mnemonic = mnemonic;
  return item;
}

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
  // Rows are read back by position further down, so their order is not the order on screen but
  // must match the names bound there.
  constexpr std::array own = {
      Own{"settings", &settings, "CmdOrCtrl+,"},
      Own{"reload", &reload, "CmdOrCtrl+R"},
      Own{"zoom-in", &zoom_in, "CmdOrCtrl+Plus"},
      Own{"zoom-out", &zoom_out, "CmdOrCtrl+Minus"},
      Own{"zoom-actual", &zoom_actual, "CmdOrCtrl+0"},
      Own{"help", &help, nullptr},
      Own{"open-in-browser", &open_in_browser, nullptr},
      Own{"new-tab", &new_tab, "CmdOrCtrl+T"},
      Own{"close-tab", &close_tab, "CmdOrCtrl+W"},
      Own{"close-window", &close_window, "CmdOrCtrl+Shift+W"},
      Own{"print", &print, "CmdOrCtrl+P"},
      Own{"find", &find, "CmdOrCtrl+F"},
  };
  std::array<MenuItem, own.size()> items;
  for (std::size_t i = 0; i < own.size(); ++i) {
    // The label given here still has its mark; marked() replaces it below. A null accelerator, as
    // for help, becomes an absent one.
    auto item =
        MenuItem::text_item(own[i].id, own[i].label->in(lang), true,
                            own[i].accelerator ? std::optional<std::string_view>(own[i].accelerator) : std::nullopt);
    if (!item) {
      return std::unexpected(item.error());
    }
    items[i] = marked(std::move(*item), own[i].label->in(lang));
  }
  // One name per row of own, in the same order. A missing name fails to compile, but two swapped
  // names do not: the menu would then show, say, zoom-out where zoom-in belongs.
  auto& [i_settings, i_reload, i_zoom_in, i_zoom_out, i_zoom_actual, i_help, i_open, i_new_tab, i_close_tab,
         i_close_window, i_print, i_find] = items;

  const auto predefined = [lang](PredefinedItem which, const Text& label) {
    return marked(MenuItem::predefined_item(which, ""), label.in(lang));
  };
  const auto submenu = [lang](const Text& title, std::vector<MenuItem> children) {
    return marked(MenuItem::submenu("", std::move(children)), title.in(lang));
  };

  shellkit::Menu menu;
  menu.submenus = {
      marked(MenuItem::submenu(
                 "", {marked(MenuItem::predefined_item(PredefinedItem::about, "",
                                                       shellkit::AboutData{product_name, std::string(version)}),
                             about.in(lang)),
                      MenuItem::separator(), i_settings, MenuItem::separator(), predefined(PredefinedItem::hide, hide),
                      MenuItem::separator(), predefined(PredefinedItem::quit, quit)}),
             product_menu_title),
      submenu(file, {i_new_tab, i_close_tab, MenuItem::separator(), i_open, MenuItem::separator(), i_print}),
      submenu(edit, {predefined(PredefinedItem::undo, undo), predefined(PredefinedItem::redo, redo),
                     MenuItem::separator(), predefined(PredefinedItem::cut, cut),
                     predefined(PredefinedItem::copy, copy), predefined(PredefinedItem::paste, paste),
                     predefined(PredefinedItem::select_all, select_all), MenuItem::separator(), i_find}),
      submenu(view, {i_reload, MenuItem::separator(), i_zoom_in, i_zoom_out, i_zoom_actual}),
      submenu(window, {predefined(PredefinedItem::minimize, minimize), i_close_window}),
      submenu(help_menu, {i_help}),
  };
  return menu;
}

shellkit::FindBarTexts find_bar_texts(UiLanguage lang) {
  return shellkit::FindBarTexts{find_placeholder.in(lang), find_matches.in(lang), find_no_matches.in(lang),
                                find_previous.in(lang),    find_next.in(lang),    find_close.in(lang)};
}

shellkit::Status build_menu(const shellkit::AppHandle& app) {
  const UiLanguage lang = ui_language();
  // Made in full before anything is installed, so an item that fails leaves the application's menu
  // and find bar texts untouched.
  auto menu = make_menu(lang, app->settings().version);
  if (!menu) {
    return std::unexpected(menu.error());
  }
  // An error here returns before set_menu, so the menu is not installed without its find bar
  // texts.
  if (auto texts = app->set_find_bar_texts(find_bar_texts(lang)); !texts) {
    return texts;
  }
  return app->set_menu(*menu);
}

void handle_menu_event(const shellkit::AppHandle& app, std::string_view id) {
  const auto target = focused_desktop_window(app);
  if (!target) {
    return;
  }
  if (id == "reload") {
    (void)target->reload();
  } else if (id == "zoom-in") {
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
    // Reached by an identifier without a branch above; one that is not in the list either passes
    // through with no effect.
    for (const char* item : forwarded) {
      if (id == item) {
        // The user's choice: what the page does for it (opening its address
        // in the browser) follows the user.
        app->note_user_input(target->id());
        app->emit_to(target->label(), "menu://" + std::string(id), nullptr);
      }
    }
  }
}

}  // namespace kestrune
