// The desktop program: the shell on the GTK backend.
#include <iostream>

#include "shellkit/gtk/gtk_backend.h"
#include "shellkit/support/startup_trace.h"
#include "src/lib.h"

int main() {
  shellkit::startup_trace::mark("libraries-loaded");
  auto backend = shellkit::gtk::make_backend();
  shellkit::startup_trace::mark("backend-up");
  if (!backend) {
    std::cerr << "error while building the Kestrune desktop app: " << backend.error() << std::endl;
    return 1;
  }
  return kestrune::run(std::move(*backend));
}
