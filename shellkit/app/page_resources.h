#pragma once
// What pages make, and one owner for it: the table of their menus, menu
// items, pictures and tray icons (resource_table.h), the menus installed
// from them in the menu bars, and what becomes of them when a document goes
// (they are freed, its menus leave the bars, its icons the tray) or one of
// their menu items is chosen. The application holds it (App::page_resources);
// the framework's resource operations make and change what it keeps, within
// each document's budget (document_budget.h). UI thread.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/app/resource_table.h"

namespace shellkit {

class App;

// The backend's id of a page's menu item: this prefix and the item's resource id.
inline constexpr std::string_view page_item_prefix = "shellkit-menu:";

struct PageResources {
  Resources table;
  std::optional<Menu> default_menu;     // the application's own (App::set_menu)
  std::optional<ResourceId> app_menu;   // a page's menu as the application's menu bar
  std::optional<ResourceId> help_menu;  // submenus added to the application's bar
  std::optional<ResourceId> windows_menu;
  std::map<WindowId, ResourceId> window_menus;  // windows' own menu bars
  bool bar_from_page = false;                   // the application's bar shows a page's menu
  bool tray_hooked = false;                     // the tray's clicks are heard
  // Entries changed since the bars and trays were last built (items whose
  // look changed, menus whose items or place changed); those that show one
  // are built afresh once the loop is idle.
  std::set<ResourceId> changed_entries;
  bool rebuild_all = false;  // or all of them (a closed entry leaves no trace of where it was)
  bool refresh_posted = false;
  // Hears how many of the pages' tray icons the tray shows, each time that
  // may have changed (the program's own icon hides while there are some).
  std::function<void(std::size_t)> on_trays_shown;

  // The window's document is gone (replaced, its process ended, the window
  // closed): frees what it created, takes its menus off the menu bars and
  // its icons out of the tray.
  void document_gone(App& app, Backend& backend, WindowId window);
  // A menu item was chosen: true when it was a page's item (that page hears
  // of it; an item of a document that is gone is heard by nobody), false for
  // the application's own items.
  bool menu_item_chosen(App& app, std::string_view native_id);
  // The application's own menu bar, which pages copy with menu.create_default
  // and which comes back when a page's menu leaves the bar.
  Status set_app_menu(const App& app, Backend& backend, const Menu& menu);
  // How many menus, menu items, pictures and tray icons pages hold.
  std::size_t count() const { return table.count(); }
};

// Whoever holds the resource; nullopt when it is freed.
std::optional<Owner> owner_of(Resources& table, ResourceId id);
// A page's menu as the backend shows it (a menu bar, a pop-up, a tray icon's menu).
Menu page_menu(Resources& table, const Owner& owner, ResourceId id);
// A page's tray icon as the desktop's tray shows it.
TrayIcon to_icon(Resources& table, const Owner& owner, const TrayEntry& entry);
// Rebuilds what the menu bars and tray menus show from the resources
// installed in them: all of them, or (only_changed) those that show one of
// the changed entries. A window's own bar goes to that window's object
// (App::on_backend_window).
Status refresh(const App& app, PageResources& state, Backend& backend, bool only_changed = false);
// The bars and trays that show a changed entry are built afresh once the
// loop has nothing else ready.
void rebuild_when_idle(App& app, Backend& backend, PageResources& state);
// Shows the tray icons' menus again after their menus changed: every icon's,
// or only those whose menu `shows` (given the menu's id) says changed.
void update_trays(PageResources& state, Backend& backend, const std::function<bool(ResourceId)>& shows = {});
// Takes the tray icons off the desktop's tray (before they are freed).
void remove_trays(Backend& backend, const std::vector<ResourceId>& trays);
// Tells on_trays_shown how many icons pages show now (after an icon was
// shown, hidden or removed).
void page_trays_changed(App& app);

}  // namespace shellkit
