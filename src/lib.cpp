#include "src/lib.h"

#include <cstdlib>
#include <iostream>

#include "shellkit/services/deep_link.h"
#include "shellkit/services/opener.h"
#include "shellkit/services/os_info.h"
#include "shellkit/services/overlay.h"
#include "shellkit/services/single_instance.h"
#include "shellkit/services/updater.h"
#include "shellkit/services/window_state.h"
#include "shellkit/support/startup_trace.h"
#include "shellkit/url/utf8.h"
#include "src/auth/start_auth_listener.h"
#include "src/auth/start_request.h"
#include "src/commands.h"
#include "src/desktop/preferences.h"
#include "src/desktop/shell_tray.h"
#include "src/downloads/download_notices.h"
#include "src/launches.h"
#include "src/menu/app_menu.h"
#include "src/menu/zoom.h"
#include "src/notifications/server.h"
#include "src/notifications/state.h"
#include "src/notifications/withdraw.h"
#include "src/offline/resume.h"
#include "src/settings.h"
#include "src/spelling/spell_checking.h"
#include "src/texts/ui_texts.h"
#include "src/windows/desktop_window.h"
#include "src/windows/site_windows.h"

namespace kestrune {

namespace services = shellkit::services;

namespace {

// A download notice that the server has not taken by then is given up.
constexpr std::chrono::milliseconds notice_limit{5000};

}  // namespace

shellkit::url::Url choose_app_url(const char* override_value) {
  // The null test comes first because an unset environment variable arrives as a null pointer.
  // Text that is not UTF-8 or does not parse falls through to the default.
  if (override_value != nullptr && shellkit::url::is_valid_utf8(override_value)) {
    if (auto url = shellkit::url::Url::parse(override_value)) {
      return std::move(*url);
    }
  }
  // Dereferenced without a test, so default_app_url must always return text that parses.
  return *shellkit::url::Url::parse(default_app_url());
}

shellkit::AppBuilder assemble() {
  services::WindowState::Config window_state;
  window_state.flags = services::WindowState::flags_size_position_maximized;
  window_state.no_auto_restore = {main_label};
  window_state.tracked = [](std::string_view label) { return label == main_label; };

  shellkit::AppBuilder builder;
  builder.manage(std::make_shared<notifications::NotificationState>())
      .manage(std::make_shared<Preferences>())
      .operations(shell_operations())
      .add_service(std::make_unique<services::Opener>(services::LinkScript::on))
      .add_service(std::make_unique<services::OsInfo>())
      .add_service(std::make_unique<services::DeepLink>())
      .add_service(std::make_unique<services::Overlay>())
      .add_service(std::make_unique<services::SingleInstance>(on_second_launch))
      .add_service(std::make_unique<services::Updater>())
      .add_service(std::make_unique<services::WindowState>(std::move(window_state)))
      .add_service(make_shell_tray())
      .setup(setup)
      .on_menu_event(handle_menu_event)
      .on_window_event(on_window_event);
  return builder;
}

shellkit::Status setup(const shellkit::AppHandle& app) {
  shellkit::startup_trace::mark("loop-running");
  // Windows never merge into tabs on this platform, so there is no tabbing to switch off.
  app->set_ui_texts(localized_ui_texts(ui_language()));
  const char* override_value = std::getenv("QV_DESKTOP_URL");
  auto app_url = choose_app_url(override_value);
  if (const auto preferences = app->state<Preferences>()) {
    preferences->load(app->config_dir());
    // The sounds the shell plays for notifications follow the tray's switch.
    if (const auto server = app->notification_server()) {
      server->set_sounds(preferences->notification_sounds());
      preferences->on_notification_sounds_changed([server](bool on) { server->set_sounds(on); });
    }
  }
  start_spell_checking_on_typing(app);  // after the preferences: the chosen dictionaries
  const auto options = app->state<StartOptions>();
  const auto visibility = options && options->hidden ? WindowVisibility::hidden : WindowVisibility::shown;
  if (auto window = open_desktop_window(app, main_label, std::move(app_url), std::nullopt, visibility); !window) {
    return std::unexpected(window.error());
  }
  // After the first window has asked for its page: listening for clicks on
  // notifications connects to the session bus. No page can call before this
  // returns (its calls come through this loop).
  if (auto notifications = notifications::setup(app); !notifications) {
    return notifications;
  }
  if (auto menu = build_menu(app); !menu) {
    return std::unexpected(menu.error());
  }
  install_shell_tray_menu(app);
  serve_application_bus(app);
  std::weak_ptr<shellkit::App> weak = app;
  auto sign_ins = std::make_shared<auth::SignInListeners>();
  // A sign-in's listener lives no longer than the document that started it.
  app->on_document_gone([sign_ins](shellkit::WindowId window) { sign_ins->document_gone(window); });
  app->listen_any("desktop-auth-start", [weak, sign_ins](std::string_view payload) {
    if (auto handle = weak.lock()) {
      sign_ins->start(handle, handle->event_source(), auth::auth_request_id(payload));
    }
  });
  app->listen_any("desktop-open-site-window", [weak](std::string_view payload) {
    if (auto handle = weak.lock()) {
      handle_open_site_window(handle, payload);
    }
  });
  return {};
}

void on_window_event(const shellkit::Window& window, shellkit::WindowEvent& event) {
  using Kind = shellkit::WindowEvent::Kind;
  if (event.kind == Kind::close_requested && window.label() == main_label) {
    // The main window lives as long as the process: closing only hides it.
    (void)window.hide();
    event.prevent_close();
  } else if (event.kind == Kind::focused && event.focused) {
    // A window that asked for attention (a notification for it) has it,
    // and the inbox it shows is read.
    (void)window.request_attention(false);
    if (const auto app = window.app()) {
      notifications::withdraw_read(*app);
    }
  } else if (event.kind == Kind::destroyed) {
    if (const auto app = window.app()) {
      notifications::clear_window(*app, window.label());
    }
    remove_zoom(window.label());
  }
}

void on_run_event(const shellkit::AppHandle& app, shellkit::RunEvent event) {
  if (event == shellkit::RunEvent::resumed) {
    offline::recover_after_resume(app);
    return;
  }
  if (event != shellkit::RunEvent::reopen) {
    return;
  }
  if (auto main = app->get_window(main_label)) {
    (void)main->show();
    (void)main->set_focus();
  }
}

void on_second_launch(const shellkit::AppHandle& app, std::vector<std::string> args, std::string) {
  // The working folder means nothing to the shell: links are absolute URLs.
  handle_launch(app, args);
}

int run_with(std::unique_ptr<shellkit::Backend> backend, shellkit::Settings settings, std::ostream& errors,
             std::function<void(const shellkit::AppHandle&)> on_built, StartOptions options) {
  auto builder = assemble();
  builder.manage(std::make_shared<StartOptions>(options));
  auto app = builder.build(std::move(settings), std::move(backend));
  if (!app) {
    errors << "error while building the Kestrune desktop app: " << app.error() << std::endl;
    return 1;
  }
  shellkit::startup_trace::mark("single-instance");  // the application is built, its rendezvous taken
  (*app)->set_error_stream(errors);
  if (on_built) {
    on_built(*app);
  }
  return (*app)->run(on_run_event);
}

int run(std::unique_ptr<shellkit::Backend> backend, shellkit::Settings settings, StartOptions options) {
  return run_with(
      std::move(backend), std::move(settings), std::cerr,
      [](const shellkit::AppHandle& app) {
        if (auto server = app->notification_server()) {
          install_download_notices(app, [server](const DownloadNotice& notice) {
            server->show({shellkit::NotificationKind::notice,
                          notice.title,
                          notice.body,
                          {},
                          {},
                          notice.file,
                          notice.open_label,
                          notice.show_label},
                         notice_limit, [](shellkit::NotificationResult) {});
          });
        }
      },
      options);
}

}  // namespace kestrune
