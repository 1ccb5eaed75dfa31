/*
 * Accepts the overlay calls without drawing anything: the inset values are ignored, though a
 * vanished window is an error, and the snap command resolves with null.
 */
#include "shellkit/services/overlay.h"

namespace shellkit::services {

Status Overlay::set_button_inset(const Window& window, double, double) {
  if (!window.exists()) {
    return std::unexpected("the window no longer exists");
  }
  return {};
}

bool Overlay::serve(const AppHandle&, const Invocation& call) {
  if (call.command != "overlay.show_snap_overlay") {
    return false;
  }
  call.responder.resolve(nullptr);
  return true;
}

}  // namespace shellkit::services
