#pragma once
// The D-Bus interfaces a tray icon serves, compiled in from
// status_notifier_item.xml and dbusmenu.xml.

#include <gio/gio.h>

#include <string_view>

namespace shellkit::gtk {

namespace interfaces {
extern const std::string_view status_notifier_item;
extern const std::string_view dbusmenu;
}  // namespace interfaces

// The interface that xml describes (its first), read once and kept for the
// life of the program; null when the text does not read.
GDBusInterfaceInfo* interface_info(std::string_view xml);

}  // namespace shellkit::gtk
