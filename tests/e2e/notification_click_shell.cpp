// The desktop shell with one more door for the real-engine tests: each line
// on standard input is a system notification's identifier (the Destination
// JSON), delivered as a click through notifications::activate from a thread
// of its own, as the desktop's notification server would deliver it.

#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "shellkit/gtk/gtk_backend.h"
#include "src/lib.h"
#include "src/notifications/activate.h"
#include "src/notifications/records.h"
#include "src/settings.h"

int main() {
  auto settings = kestrune::make_settings();
  if (!settings) {
    std::cerr << "notification_click_shell: cannot start: " << settings.error() << std::endl;
    return 1;
  }
  auto backend = shellkit::gtk::make_backend(*settings, kestrune::backend_options<shellkit::gtk::GtkBackendOptions>());
  if (!backend) {
    std::cerr << "notification_click_shell: cannot start: " << backend.error() << std::endl;
    return 1;
  }
  return kestrune::run_with(std::move(*backend), std::move(*settings), std::cerr, [](const shellkit::AppHandle& app) {
    std::thread([weak = std::weak_ptr<shellkit::App>(app)] {
      std::string line;
      while (std::getline(std::cin, line)) {
        const auto destination = kestrune::notifications::read_destination_text(line);
        const auto alive = weak.lock();
        if (!alive) {
          return;
        }
        if (destination) {
          kestrune::notifications::activate(alive, *destination);
        }
        std::cout << "click delivered: " << (destination ? "yes" : "unreadable") << std::endl;
      }
    }).detach();
  });
}
