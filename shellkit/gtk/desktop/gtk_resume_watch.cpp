#include "shellkit/gtk/desktop/gtk_resume_watch.h"

#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

using Weak = std::weak_ptr<ResumeWatch>;

}  // namespace

std::shared_ptr<ResumeWatch> ResumeWatch::start(std::function<void()> resumed) {
  std::shared_ptr<ResumeWatch> watch(new ResumeWatch(std::move(resumed)));
  watch->begin();
  return watch;
}

ResumeWatch::~ResumeWatch() {
  g_cancellable_cancel(m_cancel.get());
  if (m_system && m_sleep_signal != 0) {
    g_dbus_connection_signal_unsubscribe(m_system.get(), m_sleep_signal);
  }
  if (m_monitor != nullptr) {
    g_signal_handlers_disconnect_by_data(m_monitor, this);
  }
}

void ResumeWatch::begin() {
  m_cancel = adopt(g_cancellable_new());
  m_monitor = g_network_monitor_get_default();
  if (m_monitor != nullptr) {
    m_available = g_network_monitor_get_network_available(m_monitor) != FALSE;
    g_signal_connect(m_monitor, "network-changed", G_CALLBACK(on_network_changed), this);
  }
  g_bus_get(
      G_BUS_TYPE_SYSTEM, m_cancel.get(),
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Weak> weak(static_cast<Weak*>(data));
        GError* raw = nullptr;
        GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw));
        GErrorPtr error(raw);  // no system bus (a container, a test session): only the network is followed
        auto self = weak->lock();
        if (!self || !bus) {
          return;
        }
        self->m_system = std::move(bus);
        self->m_sleep_signal = g_dbus_connection_signal_subscribe(
            self->m_system.get(), "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_sleep, new Weak(self),
            [](gpointer w) { delete static_cast<Weak*>(w); });
      },
      new Weak(weak_from_this()));
}

void ResumeWatch::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
  guarded("the network monitor", [&] {
    auto* self = static_cast<ResumeWatch*>(data);
    const bool back = available != FALSE && !self->m_available;
    self->m_available = available != FALSE;
    if (back && self->m_resumed) {
      self->m_resumed();
    }
  });
}

void ResumeWatch::on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
  guarded("the machine waking", [&] {
    auto self = static_cast<Weak*>(data)->lock();
    if (!self || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
      return;
    }
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep && self->m_resumed) {
      self->m_resumed();  // woke up
    }
  });
}

}  // namespace shellkit::gtk
