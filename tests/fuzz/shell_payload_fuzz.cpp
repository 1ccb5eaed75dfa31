// Throws arbitrary bytes at what pages can send the shell: raw bridge
// envelopes, command arguments, the payloads of the handshake and
// site-window events, and the notification records (a Destination read back
// from a system notification's identifier must write and read back the same).
// Any input must be answered, refused or ignored.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <unistd.h>

#include "shellkit/bridge/arguments.h"
#include "shellkit/headless/headless_backend.h"
#include "shellkit/support/json_strict.h"
#include "src/lib.h"
#include "src/notifications/destination_url.h"
#include "src/notifications/records.h"
#include "src/settings.h"
#include "src/windows/site_windows.h"

namespace {

struct Shell {
  shellkit::headless::HeadlessBackend* backend = nullptr;
  shellkit::headless::HeadlessDriver* driver = nullptr;
  shellkit::AppHandle app;
  std::ostringstream errors;

  Shell() {
    auto settings = kestrune::make_settings();
    settings->config_root = "/nonexistent-kestrune-fuzz";
    settings->service_settings["single-instance"] = {
        {"socket", "/tmp/kestrune-fuzz-" + std::to_string(::getpid()) + ".sock"}};
    auto owned = std::make_unique<shellkit::headless::HeadlessBackend>();
    backend = owned.get();
    driver = &owned->driver();
    kestrune::run_with(std::move(owned), std::move(*settings), errors,
                       [this](const shellkit::AppHandle& built) { app = built; });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Shell shell;
  if (size == 0) {
    return 0;
  }
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto& b = *shell.driver;
  switch (data[0] % 8) {
    case 0: b.page_message("main", text); break;
    case 1: b.page_emit("main", "desktop-app-ready-probe", text); break;
    case 2: b.page_emit("main", "desktop-app-ready", text); break;
    case 3: b.page_emit("main", "desktop-open-site-window", text); break;
    case 4: {
      (void)kestrune::read_open_site_window_request(text);
      break;
    }
    case 5: {
      if (auto args = shellkit::parse_json_unique_keys(text); args && args->is_object()) {
        namespace a = shellkit::arguments;
        constexpr auto type = a::Wording::type;
        (void)a::boolean("request", type)(*args, "desktop_notification_permission");
        (void)a::unsigned_integer("epoch", "u64", type)(*args, "desktop_notification_window_state");
        (void)a::optional_string("accountId", type)(*args, "desktop_notification_window_state");
        (void)a::object("notification", type)(*args, "desktop_notification_send");
      }
      break;
    }
    case 6: {
      namespace n = kestrune::notifications;
      if (const auto destination = n::read_destination_text(text)) {
        const auto again = n::read_destination_text(n::write_destination(*destination));
        if (!again || !(*again == *destination)) {
          std::abort();  // what was written must read back as the same record
        }
        static const auto base = shellkit::url::Url::parse("https://kestrune.com/dashboard");
        if (const auto url = n::destination_url(*base, *destination);
            url && !url->href().starts_with("https://kestrune.com/dashboard/websites/")) {
          std::abort();  // a destination never leaves the website's pages of the base's origin
        }
      }
      break;
    }
    case 7: {
      if (auto value = shellkit::parse_json_unique_keys(text)) {
        (void)kestrune::notifications::read_notification(*value);
      }
      b.invoke("main", "desktop_notification_window_state", shellkit::parse_json_unique_keys(text).value_or(nullptr));
      break;
    }
  }
  b.drain();
  // Keep the main window's history and delivered envelopes from growing without bound.
  for (const auto& label : b.labels()) {
    if (label != "main") {
      b.user_close(label);
    }
  }
  if (auto* main = b.window("main")) {
    main->delivered.clear();
    main->history.clear();
  }
  return 0;
}
