// The desktop program: the shell on the GTK backend.
#include <iostream>
#include <span>

#include "shellkit/gtk/gtk_backend.h"
#include "shellkit/support/startup_trace.h"
#include "src/lib.h"
#include "src/program_options.h"
#include "src/settings.h"

int main(int argc, char** argv) {
  if (kestrune::environment_switches().startup_trace) {
    shellkit::startup_trace::start();
  }
  shellkit::startup_trace::mark("libraries-loaded");
  // Answered before the backend opens a display or the single-instance check runs.
  const std::span<const char* const> args(static_cast<const char* const*>(argv), argc > 0 ? std::size_t(argc) : 0);
  if (const auto answered = kestrune::answer_program_options(args.subspan(args.empty() ? 0 : 1), std::cout)) {
    return *answered;
  }
  // The settings first: the backend takes the program's identity from them.
  auto settings = kestrune::make_settings();
  shellkit::startup_trace::mark("settings");
  if (!settings) {
    std::cerr << "error while building the Kestrune desktop app: " << settings.error() << std::endl;
    return 1;
  }
  auto backend = shellkit::gtk::make_backend(*settings, kestrune::backend_options<shellkit::gtk::GtkBackendOptions>());
  shellkit::startup_trace::mark("backend-up");
  if (!backend) {
    std::cerr << "error while building the Kestrune desktop app: " << backend.error() << std::endl;
    return 1;
  }
  return kestrune::run(std::move(*backend), std::move(*settings),
                       kestrune::start_options(args.subspan(args.empty() ? 0 : 1)));
}
