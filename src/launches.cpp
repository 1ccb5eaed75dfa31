#include "src/launches.h"

#include <algorithm>
#include <span>

#include "shellkit/desktop/notification_server.h"
#include "shellkit/services/deep_link.h"
#include "shellkit/services/deep_link_arguments.h"
#include "src/notifications/activate.h"
#include "src/notifications/click_seal.h"
#include "src/notifications/records.h"
#include "src/program_options.h"
#include "src/windows/desktop_window.h"

namespace kestrune {

namespace services = shellkit::services;

void handle_launch(const shellkit::AppHandle& app, const std::vector<std::string>& args,
                   std::optional<std::string> activation_token) {
  auto* deep_link = app->service<services::DeepLink>();
  if (deep_link != nullptr) {
    deep_link->launched(*app, args);
  }
  const auto arguments = args.empty() ? std::span<const std::string>() : std::span(args).subspan(1);
  if (deep_link != nullptr && services::only_deep_links(arguments, deep_link->schemes())) {
    return;  // the pages have the links; where the user looks stays as it was
  }
  if (std::ranges::find(arguments, std::string_view(hidden_option)) != arguments.end()) {
    return;  // a login start while the shell runs already: it stays as it is
  }
  bring_main_back(app, std::move(activation_token));
}

void bring_main_back(const shellkit::AppHandle& app, std::optional<std::string> activation_token) {
  // May arrive off the UI thread: only post window requests.
  std::weak_ptr<shellkit::App> weak = app;
  app->post([weak, token = std::move(activation_token)] {
    auto handle = weak.lock();
    if (!handle) {
      return;
    }
    // Launching again brings back what the menu's Hide hid, as activating a
    // hidden application does; then main, whatever hid it.
    (void)handle->show_application();
    if (auto main = handle->get_window(main_label)) {
      (void)main->unminimize();
      (void)main->show();
      (void)main->set_focus(token);
    }
  });
}

void serve_application_bus(const shellkit::AppHandle& app) {
  const auto bus = app->application_bus();
  if (!bus) {
    return;
  }
  std::weak_ptr<shellkit::App> weak = app;
  bus->serve([weak](const shellkit::ApplicationRequest& request) {
    const auto handle = weak.lock();
    if (!handle) {
      return;
    }
    using Kind = shellkit::ApplicationRequest::Kind;
    switch (request.kind) {
      case Kind::activate: bring_main_back(handle, request.activation_token); return;
      case Kind::open: {
        std::vector<std::string> args{""};  // no program path: the bus names none
        args.insert(args.end(), request.uris.begin(), request.uris.end());
        handle_launch(handle, args, request.activation_token);
        return;
      }
      case Kind::action:
        if (request.action != shellkit::notification_click_action || !request.target) {
          return;
        }
        // Only a message this shell posted: its target carries our seal.
        const auto key = notifications::click_key(handle->config_dir());
        const auto identifier = key ? notifications::open_click_target(*key, *request.target) : std::nullopt;
        if (!identifier) {
          return;
        }
        if (const auto destination = notifications::read_destination_text(*identifier)) {
          notifications::activate(handle, *destination, request.activation_token);
        }
        return;
    }
  });
}

}  // namespace kestrune
