#pragma once
// The network as GIO's network monitor (GNetworkMonitor) sees it: the
// NetworkManager's view where that runs, else the kernel's routes.

#include "shellkit/app/backend.h"

namespace shellkit::gtk {

// Up only with full connectivity: no route beyond this machine, one that
// does not reach the internet and a captive portal's sign-in all count as
// down. UI thread (the monitor is made on the first call).
NetworkState network_state();

}  // namespace shellkit::gtk
