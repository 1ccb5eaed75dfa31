// The desktop program: the shell on the GTK backend.
#include <iostream>

#include "shellkit/gtk/gtk_backend.h"
#include "src/lib.h"

int main() {
  auto backend = shellkit::gtk::make_backend();
  if (!backend) {
    std::cerr << "error while building the Kestrune desktop app: " << backend.error() << std::endl;
    return 1;
  }
  return kestrune::run(std::move(*backend));
}
