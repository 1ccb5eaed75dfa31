#pragma once
// The application's side of its windows' menus on GTK: bars built from
// menus, whose items act as the application's (one activation for all) and
// whose actions go in the GtkApplication; the application's own bar, which
// a window without one of its own shows; and the one pop-up at a time. The
// backend holds it and every window reaches it through its environment
// (WindowEnvironment::menus); a window's own bar is the window's.
//
// UI thread only.

#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shellkit/app/geometry.h"
#include "shellkit/gtk/gtk_handles.h"
#include "shellkit/gtk/window/gtk_menu.h"
#include "shellkit/support/result.h"

namespace shellkit::gtk {

class ApplicationMenus {
 public:
  // Every bar's and pop-up's items go to on_activate.
  ApplicationMenus(GtkApplication* app, MenuBar::Activation on_activate);
  ~ApplicationMenus();
  ApplicationMenus(const ApplicationMenus&) = delete;
  ApplicationMenus& operator=(const ApplicationMenus&) = delete;

  // A bar built from menu with its actions installed in the application:
  // a window's own, which goes (and its actions with it) when it is dropped.
  std::expected<std::unique_ptr<MenuBar>, std::string> install(const Menu& menu);
  // The application's own bar, in place of the one it had; its windows are
  // then told (NativeWindow::application_menu_changed).
  Status set_application_bar(const Menu& menu);
  // The model of the application's own bar; nullptr before it has one.
  GMenuModel* application_bar() const { return m_bar ? m_bar->model() : nullptr; }
  // Shows menu as a context menu over anchor (a window): at position
  // (logical pixels in its inner area), else at the pointer. The pop-up
  // shown before, over any window, goes with its actions.
  Status popup(const Menu& menu, GtkWidget* anchor, std::optional<Position> position);
  // Closes the pop-up and lets the application's bar go (the backend ends).
  void clear();

 private:
  std::expected<std::unique_ptr<MenuBar>, std::string> build(const Menu& menu) const;
  void close_popup();

  GtkApplication* m_app;  // the backend's, which outlives this
  MenuBar::Activation m_on_activate;
  std::unique_ptr<MenuBar> m_bar;
  std::unique_ptr<MenuBar> m_popup_bar;  // the last pop-up's actions
  GtkWidget* m_popup = nullptr;          // owned by the window it is attached to (weak)
};

}  // namespace shellkit::gtk
