// Lantern: a small program on shellkit alone, with an identity of its own.
// One window shows an embedded local page (lantern://localhost/), which calls
// the program's one command, lantern_greet; the menu's Greet item (Ctrl+G)
// sends the page an event. What the page reports back over the event bus is
// printed on standard output, one line each:
//
//   page reported: {"what":"answer","text":"Hello, page!"}

#include <iostream>

#include "examples/lantern/lantern.h"
#include "shellkit/builder/app_builder.h"
#include "shellkit/gtk/gtk_backend.h"

int main() {
  auto settings = lantern::settings();
  if (!settings) {
    std::cerr << "lantern: the settings are malformed: " << settings.error() << std::endl;
    return 1;
  }
  auto backend = shellkit::gtk::make_backend(*settings);
  if (!backend) {
    std::cerr << "lantern: " << backend.error() << std::endl;
    return 1;
  }
  shellkit::AppBuilder builder;
  lantern::register_parts(builder);
  auto app = builder.build(std::move(*settings), std::move(*backend));
  if (!app) {
    std::cerr << "lantern: " << app.error() << std::endl;
    return 1;
  }
  return (*app)->run([](const shellkit::AppHandle&, shellkit::RunEvent) {});
}
