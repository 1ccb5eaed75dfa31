#pragma once
// The desktop's tray through the StatusNotifierItem protocol on the session
// bus, written over GIO's D-Bus (the protocol is a handful of properties,
// methods and signals; the libraries that wrap it want GTK menus and icon
// files of their own).
//
// - The desktop's tray is whoever owns org.kde.StatusNotifierWatcher; the
//   name is watched on the shared session connection from the first icon
//   on. With no owner, add answers no_tray_host_error.
// - Each icon has a connection of its own to the bus (as KDE's own items
//   do), serving org.kde.StatusNotifierItem at /StatusNotifierItem and its
//   menu as com.canonical.dbusmenu at /MenuBar, and registers its unique
//   name with the watcher. Removing the icon closes its connection, which
//   is how the watcher and the hosts learn it is gone.
// - When the watcher's name gets a new owner (the panel restarted), every
//   icon registers again.
// - The item: Id the desktop entry's identifier, Category
//   ApplicationStatus, Status Active (Passive while hidden), Title,
//   ToolTip (its text as the tooltip's title), IconPixmap (ARGB32 in
//   network byte order: the picture as given, and smaller copies at the
//   panel sizes 16 to 64), IconName and IconThemePath (the picture as a PNG
//   in the icon's folder, for hosts that read icons by name), ItemIsMenu
//   (a left click shows the menu) and Menu. Activate, SecondaryActivate and
//   ContextMenu are the left, middle and right clicks.
// - The menu: labels, enabled and checked states, separators, submenus,
//   shortcuts and item pictures; Event "clicked" on an item flips a check
//   mark and reports the item's id; a predefined item (quit, hide, about,
//   the editing commands) does what it does in the menu bar. Every change
//   is a new layout revision (LayoutUpdated).
//
// Every call is asynchronous on the UI thread's main context.

#include <functional>
#include <memory>
#include <string>

#include "shellkit/desktop/tray_host.h"

namespace shellkit::gtk {

// desktop_id: the application's identifier, the item's Id. predefined does
// what a chosen predefined item does in the menu bar.
std::shared_ptr<TrayHost> make_tray_host(std::string desktop_id, std::function<void(const MenuItem&)> predefined);

}  // namespace shellkit::gtk
