#pragma once
// One icon in the desktop's tray, as org.kde.StatusNotifierItem
// (status_notifier_item.xml) on the tray's one session connection.
//
// - Each icon owns a well-known name of its own on that connection,
//   org.kde.StatusNotifierItem-<pid>-<icon id>, and registers that name with
//   the watcher. The watcher and the hosts follow the name: releasing it
//   when the icon goes (NameOwnerChanged) is how they learn it is gone, while
//   the connection and the other icons stay.
// - The item's object is /StatusNotifierItem, as hosts expect of a
//   registered name. Every icon's name leads to the one connection, so the
//   host (GtkTray) serves that path once and hands each call to the icon
//   whose name it was sent to. Its menu is an object of its own,
//   /MenuBar/<icon id>.
// - Signals go out from /StatusNotifierItem with the connection as sender:
//   a host listening to one icon's name hears the others' too, and reads
//   that icon again, which shows nothing wrong.
// - The item: Id the desktop entry's identifier, Category
//   ApplicationStatus, Status Active (Passive while hidden), Title,
//   ToolTip (its text as the tooltip's title), IconPixmap, IconName and
//   IconThemePath (the picture as a PNG in the icon's folder, for hosts that
//   read icons by name), ItemIsMenu (a left click shows the menu) and Menu.
//   Activate, SecondaryActivate and ContextMenu are the left, middle and
//   right clicks.
//
// UI thread only.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/desktop/tray_host.h"
#include "shellkit/gtk/desktop/gtk_tray_menu.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

inline constexpr char tray_item_path[] = "/StatusNotifierItem";

// The file name a page's tray picture is written under (gtk_tray_item.cpp
// says why it has no "-").
std::string tray_picture_name(long pid, TrayIconId id, unsigned serial);

class TrayItem : public std::enable_shared_from_this<TrayItem> {
 public:
  struct Handlers {
    std::function<void(const TrayClick&)> clicked;
    std::function<void(const std::string& item_id)> chosen;
    std::function<void(const MenuItem&)> predefined;
  };

  TrayItem(TrayIconId id, std::string desktop_id, GDBusConnection* bus, Handlers handlers);
  ~TrayItem();
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

  // The icon's well-known name on the session bus.
  const std::string& bus_name() const { return m_name; }

  // Serves the menu, takes the icon's name and registers it with the
  // watcher; done once, with the watcher's answer or why it failed.
  void start(const TrayIcon& icon, TrayHost::Done done);
  // Ends a start that still waits, done with "the tray icon was removed".
  void stop() { finish_start(std::unexpected(std::string("the tray icon was removed"))); }
  // Shows what changed.
  void show(const TrayIcon& icon);
  void register_with_watcher(TrayHost::Done done);

  // The item interface's property (floating); null for an unknown one.
  GVariant* property(std::string_view name) const;
  // Answers one method call of the item interface.
  void call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);
  TrayMenu& menu() { return m_menu; }

 private:
  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data);
  static void on_name_lost(GDBusConnection*, const gchar*, gpointer data);
  void finish_start(std::expected<void, std::string> started);
  void set_icon(const TrayIcon& icon);
  void write_icon_file();
  void emit(const char* path, const char* interface, const char* signal, GVariant* parameters = nullptr);
  // The application's own icon, read when first asked for.
  const std::vector<GObjectPtr<GdkPixbuf>>& application_icons() const;

  TrayIconId m_id;
  std::string m_desktop_id;
  std::string m_name;
  std::string m_menu_path;
  GObjectPtr<GDBusConnection> m_bus;
  Handlers m_handlers;
  GObjectPtr<GCancellable> m_cancel;
  TrayMenu m_menu;
  guint m_menu_registration = 0;
  guint m_owner = 0;
  std::optional<TrayHost::Done> m_starting;
  TrayIcon m_icon;  // without its menu, which m_menu holds
  bool m_has_menu = false;
  std::filesystem::path m_icon_file;
  unsigned m_icon_serial = 0;
  mutable std::optional<std::vector<GObjectPtr<GdkPixbuf>>> m_application_icons;
};

}  // namespace shellkit::gtk
