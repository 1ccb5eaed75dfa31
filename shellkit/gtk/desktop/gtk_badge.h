#pragma once
// The application's badge count, shown by the docks and launchers that follow
// the Unity launcher-entry convention: a signal on the session bus naming the
// application's desktop file. Best effort: without a session bus nothing shows.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

class LauncherBadge {
 public:
  // desktop_id: the desktop file's name without ".desktop".
  explicit LauncherBadge(std::string desktop_id);
  ~LauncherBadge();
  LauncherBadge(const LauncherBadge&) = delete;
  LauncherBadge& operator=(const LauncherBadge&) = delete;

  // UI thread. nullopt (or 0) removes the badge. The bus connection is made
  // on first use without blocking; the latest count is sent once it is there.
  void set(std::optional<std::int64_t> count);

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  void send();

  std::string m_app_uri;
  std::string m_object_path;  // the application's object path, then /LauncherEntry
  std::optional<std::int64_t> m_count;
  GObjectPtr<GDBusConnection> m_bus;
  GObjectPtr<GCancellable> m_cancellable;
  bool m_connecting = false;
};

}  // namespace shellkit::gtk
