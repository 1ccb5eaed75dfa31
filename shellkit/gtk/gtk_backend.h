#pragma once
// The GTK 3 + WebKitGTK backend: real windows with web views on the desktop.

#include <expected>
#include <memory>
#include <string>

#include "shellkit/app/backend.h"

namespace shellkit::gtk {

struct GtkBackendOptions {
  // The application's desktop-file name without ".desktop"; also the program
  // name, which names the window class and the web engine's data folders.
  std::string desktop_id = "com.kestrune.desktop";
  // The product's name, which the desktop and assistive technologies show
  // for the application.
  std::string application_name = "Kestrune";
  // The engine offers made-up cameras and microphones instead of the
  // machine's: for tests of capture permissions on machines without devices.
  bool mock_capture_devices = false;
};

// Connects to the display (DISPLAY); fails when none can be opened. The
// command line is left alone: it belongs to the application (deep links
// arrive there), not to GTK. Call once per process, on the thread that will
// run the event loop.
std::expected<std::unique_ptr<Backend>, std::string> make_backend(const GtkBackendOptions& options = {});

}  // namespace shellkit::gtk
