/*
 * Folds GIO's route check and its connectivity level into one three-way state, read afresh on each
 * call.
 */
#include "shellkit/gtk/desktop/gtk_network.h"

#include <gio/gio.h>

namespace shellkit::gtk {

NetworkState network_state() {
  GNetworkMonitor* monitor = g_network_monitor_get_default();  // GIO's own, never freed
  if (monitor == nullptr) {
    return NetworkState::unknown;
  }
  if (!g_network_monitor_get_network_available(monitor)) {
    return NetworkState::down;
  }
  // A captive portal can pass the check above, so availability alone would wrongly give up.
  return g_network_monitor_get_connectivity(monitor) == G_NETWORK_CONNECTIVITY_FULL ? NetworkState::up
                                                                                    : NetworkState::down;
}

}  // namespace shellkit::gtk
