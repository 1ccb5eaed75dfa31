#pragma once
// What the application asks of the page API's own operations (the
// framework's groups): the tables a page may call by name, and what becomes
// of the pages' menus, pictures and tray icons when a document goes, a menu
// item is chosen or the application's menu bar is set. The application is
// built with one (the builder puts in the framework's). UI thread.

#include <cstddef>
#include <span>
#include <string_view>

#include "shellkit/app/backend.h"
#include "shellkit/app/operation.h"

namespace shellkit {

class App;

class PageApi {
 public:
  virtual ~PageApi() = default;

  // The operation tables a page may call by name, besides the services'.
  virtual std::span<const std::span<const Operation>> tables() const = 0;
  // The window's document is gone (replaced, its process ended, the window
  // closed): what it created goes, and its menus leave the menu bars.
  virtual void document_gone(App& app, Backend& backend, WindowId window) = 0;
  // A menu item was chosen: true when it was a page's item, false for the
  // application's own.
  virtual bool menu_item_chosen(App& app, std::string_view native_id) = 0;
  // The application's own menu bar (App::set_menu).
  virtual Status set_menu(App& app, Backend& backend, const Menu& menu) = 0;
  // How many menus, menu items, pictures and tray icons pages hold.
  virtual std::size_t resource_count() const = 0;
};

}  // namespace shellkit
