#pragma once
// The GTK 3 + WebKitGTK backend: real windows with web views on the desktop.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shellkit/app/app_settings.h"
#include "shellkit/app/backend.h"
#include "shellkit/app/rendering_path.h"

namespace shellkit::gtk {

// Who the application is comes from the application: the backend knows no
// product of its own.
// What the backend takes from the application's settings, its identity:
// the identifier, which is the desktop file's name without ".desktop"
// ("org.example.App") and the program name (the window class, the web
// engine's data folders, the names on the session bus); the product name,
// which the desktop, its notification server and assistive technologies
// show; the local scheme, whose origin (<local_scheme>://localhost/) the
// backend serves. The options are the rest.
struct GtkBackendOptions {
  // The rendering path when the application decides it (an environment
  // switch, say); nullopt: the GL the engine would use decides.
  std::optional<Compositing> compositing;
  // Debugging aids, on standard output (the real-engine tests read them):
  // the pages' console messages, the engine's actions each context menu
  // offers, each count the find bar shows.
  bool web_console = false;
  bool context_menu_trace = false;
  bool find_trace = false;
  // The engine offers made-up cameras and microphones instead of the
  // machine's: for tests of capture permissions on machines without devices.
  bool mock_capture_devices = false;
};

// Connects to the display (DISPLAY); fails when none can be opened. The
// command line is left alone: it belongs to the application (deep links
// arrive there), not to GTK. Call once per process, on the thread that will
// run the event loop.
std::expected<std::unique_ptr<Backend>, std::string> make_backend(const Settings& settings,
                                                                  const GtkBackendOptions& options = {});

}  // namespace shellkit::gtk
