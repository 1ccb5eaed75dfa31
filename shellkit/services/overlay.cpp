/*
 * Accepts overlay requests without changing a window; the page's call resolves with null at once.
 */
#include "shellkit/services/overlay.h"

namespace shellkit::services {

// Both offsets are ignored; the call fails only when the window is gone.
Status Overlay::set_button_inset(const Window& window, double, double) {
  if (!window.exists()) {
    return std::unexpected("the window no longer exists");
  }
  return {};
}

std::span<const Operation> Overlay::table() {
  static const Operation table[] = {
      operation("overlay.show_snap_overlay", "overlay:allow-show-snap-overlay",
                [](const PageCall& c) { c.responder().resolve(nullptr); }),
  };
  return table;
}

}  // namespace shellkit::services
