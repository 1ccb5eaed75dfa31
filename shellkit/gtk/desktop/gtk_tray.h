#pragma once
// The desktop's tray through the StatusNotifierItem protocol on the session
// bus, written over GIO's D-Bus (the protocol is a handful of properties,
// methods and signals; the libraries that wrap it want GTK menus and icon
// files of their own).
//
// - The desktop's tray is whoever owns org.kde.StatusNotifierWatcher; the
//   name is watched on the shared session connection from the first icon
//   on. With no owner, add answers no_tray_host_error.
// - Every icon is served on that one connection, however many there are:
//   each is a well-known name of its own registered with the watcher, which
//   sees the icon go when the name is released (gtk_tray_item.h); its menu
//   is com.canonical.dbusmenu (gtk_tray_menu.h).
// - When the watcher's name gets a new owner (the panel restarted), every
//   icon registers again.
//
// Every call is asynchronous on the UI thread's main context.

#include <functional>
#include <memory>
#include <string>

#include "shellkit/desktop/tray_host.h"

namespace shellkit::gtk {

// The session connection a tray's icons are served on: the process's shared
// one, or one of the tray's own.
enum class TrayConnection { shared, own };

// desktop_id: the application's identifier, the item's Id. predefined does
// what a chosen predefined item does in the menu bar.
std::shared_ptr<TrayHost> make_tray_host(std::string desktop_id, std::function<void(const MenuItem&)> predefined,
                                         TrayConnection connection = TrayConnection::shared);

}  // namespace shellkit::gtk
