/*
 * Broadcasts the badge count as an Update signal on the session bus. The first set() starts an
 * asynchronous connection and only stores the count; on_bus then sends whatever count is stored at
 * that moment, and later calls send at once. After a failed connection, the next set() tries
 * again.
 */
#include "shellkit/gtk/desktop/gtk_badge.h"

#include "shellkit/gtk/desktop/gtk_application_bus.h"
#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

constexpr const char* interface_name = "com.canonical.Unity.LauncherEntry";

}  // namespace

LauncherBadge::LauncherBadge(std::string desktop_id)
    : m_app_uri("application://" + desktop_id + ".desktop"),
      m_object_path(application_object_path(desktop_id) + "/LauncherEntry"),
      m_cancellable(adopt(g_cancellable_new())) {}

LauncherBadge::~LauncherBadge() { g_cancellable_cancel(m_cancellable.get()); }

void LauncherBadge::set(std::optional<std::int64_t> count) {
  m_count = count;
  if (m_bus) {
    send();
    return;
  }
  if (!m_connecting) {
    m_connecting = true;
    g_bus_get(G_BUS_TYPE_SESSION, m_cancellable.get(), on_bus, this);
  }
}

void LauncherBadge::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &raw_error);
  GErrorPtr error(raw_error);
  // Must come before any use of data: the destructor cancels a pending connection, and this
  // callback may run after it.
  if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return;  // the badge is gone; data no longer points at it
  }
  auto* self = static_cast<LauncherBadge*>(data);
  self->m_connecting = false;
  if (bus == nullptr) {
    return;
  }
  self->m_bus = adopt(bus);
  guarded("badge update", [&] { self->send(); });
}

void LauncherBadge::send() {
  const std::int64_t count = m_count.value_or(0);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
  // No count and 0 both send 0 with count-visible false, which takes the badge off; 4 sends 4 with
  // true.
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count != 0));
  GError* raw_error = nullptr;
  g_dbus_connection_emit_signal(m_bus.get(), nullptr, m_object_path.c_str(), interface_name, "Update",
                                g_variant_new("(sa{sv})", m_app_uri.c_str(), &properties), &raw_error);
  GErrorPtr error(raw_error);
}

}  // namespace shellkit::gtk
