// The desktop shell with the web engine's made-up cameras and microphones
// in place of the machine's, for the real-engine tests of capture
// permissions on machines that have no such devices (never installed or
// shipped).

#include <iostream>
#include <memory>

#include "shellkit/gtk/gtk_backend.h"
#include "src/lib.h"
#include "src/settings.h"

int main() {
  auto settings = kestrune::make_settings();
  auto options = kestrune::backend_options<shellkit::gtk::GtkBackendOptions>();
  options.mock_capture_devices = true;
  if (!settings) {
    std::cerr << "capture_shell: cannot start: " << settings.error() << std::endl;
    return 1;
  }
  auto backend = shellkit::gtk::make_backend(*settings, options);
  if (!backend) {
    std::cerr << "capture_shell: cannot start: " << backend.error() << std::endl;
    return 1;
  }
  return kestrune::run_with(std::move(*backend), std::move(*settings), std::cerr);
}
