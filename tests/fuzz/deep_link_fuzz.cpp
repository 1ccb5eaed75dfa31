// Throws arbitrary bytes at the way deep links come in: a second launch's
// single-instance message (working folder, then NUL-separated arguments),
// whose arguments the deep-link service reads. Whatever arrives, what the
// pages get is a bounded list of URLs of our scheme, each our parser's own
// serialization, and the running shell neither crashes nor grows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <unistd.h>

#include "shellkit/headless/headless_backend.h"
#include "shellkit/services/deep_link.h"
#include "shellkit/services/deep_link_arguments.h"
#include "shellkit/services/single_instance.h"
#include "shellkit/url/url.h"
#include "src/lib.h"
#include "src/settings.h"

namespace {

namespace services = shellkit::services;

struct Shell {
  shellkit::headless::HeadlessBackend* backend = nullptr;
  shellkit::headless::HeadlessDriver* driver = nullptr;
  shellkit::AppHandle app;
  std::ostringstream errors;

  Shell() {
    auto settings = kestrune::make_settings();
    settings->config_root = "/nonexistent-kestrune-fuzz";
    settings->service_settings["single-instance"] = {
        {"socket", "/tmp/kestrune-deep-link-fuzz-" + std::to_string(::getpid()) + ".sock"}};
    auto owned = std::make_unique<shellkit::headless::HeadlessBackend>();
    backend = owned.get();
    driver = &owned->driver();
    kestrune::run_with(std::move(owned), std::move(*settings), errors,
                       [this](const shellkit::AppHandle& built) { app = built; });
  }
};

void check(const std::vector<std::string>& urls) {
  if (urls.size() > services::max_deep_link_urls) {
    std::abort();
  }
  for (const auto& url : urls) {
    const auto again = shellkit::url::Url::parse(url);
    if (url.size() > services::max_deep_link_bytes || !again || again->href() != url || again->scheme() != "varnholt") {
      std::abort();  // only our scheme, bounded, and stable under our parser
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Shell shell;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto launch = services::decode_launch_message(text);
  if (!launch) {
    return 0;
  }
  if (launch->args.size() > 1) {
    const std::vector<std::string> arguments(launch->args.begin() + 1, launch->args.end());
    check(services::deep_link_urls(arguments, shell.app->service<services::DeepLink>()->schemes()));
  }

  auto& b = *shell.driver;
  kestrune::on_second_launch(shell.app, launch->args, launch->cwd);
  b.drain();
  if (const auto current = shell.app->service<services::DeepLink>()->current()) {
    check(*current);
  }
  if (auto* main = b.window("main")) {
    main->delivered.clear();
    main->history.clear();
    main->requests_made.clear();  // each launch asks to show and focus main
  }
  return 0;
}
