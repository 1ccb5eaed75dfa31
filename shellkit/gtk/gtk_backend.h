#pragma once
// The GTK 3 + WebKitGTK backend: real windows with web views on the desktop.

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shellkit/app/backend.h"
#include "shellkit/app/rendering_path.h"

namespace shellkit::gtk {

// Who the application is comes from the application: the backend knows no
// product of its own.
struct GtkBackendOptions {
  // The application's desktop-file name without ".desktop" ("org.example.App");
  // also the program name, which names the window class and the web engine's
  // data folders, and its names on the session bus.
  std::string desktop_id;
  // The application's name, which the desktop, its notification server and
  // assistive technologies show.
  std::string application_name;
  // The custom scheme of the application's local origin
  // (<local_scheme>://localhost/), as in its settings; empty: none.
  std::string local_scheme;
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
std::expected<std::unique_ptr<Backend>, std::string> make_backend(const GtkBackendOptions& options);

}  // namespace shellkit::gtk
