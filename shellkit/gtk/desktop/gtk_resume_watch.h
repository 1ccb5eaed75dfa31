#pragma once
// Tells the program when pages may have slept through something: the
// machine woke (logind's PrepareForSleep(false) on the system bus, where
// there is one) or the network came back (GIO's network monitor: from not
// available to available). Without a system bus only the network is
// followed; nothing fails.
//
// UI thread; resumed is called there.

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

class ResumeWatch : public std::enable_shared_from_this<ResumeWatch> {
 public:
  static std::shared_ptr<ResumeWatch> start(std::function<void()> resumed);
  ~ResumeWatch();
  ResumeWatch(const ResumeWatch&) = delete;
  ResumeWatch& operator=(const ResumeWatch&) = delete;

 private:
  explicit ResumeWatch(std::function<void()> resumed) : m_resumed(std::move(resumed)) {}
  void begin();
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data);
  static void on_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data);

  std::function<void()> m_resumed;
  GObjectPtr<GCancellable> m_cancel;
  GObjectPtr<GDBusConnection> m_system;
  guint m_sleep_signal = 0;
  GNetworkMonitor* m_monitor = nullptr;  // GIO's own
  bool m_available = true;
};

}  // namespace shellkit::gtk
