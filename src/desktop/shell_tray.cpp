/*
 * Builds the tray icon and its menu, and carries out what the user picks there. make_shell_tray()
 * sets the callbacks; install_shell_tray_menu() later fills the menu of the AppTray service, which
 * must be registered by then. Both sides share the item ids: the menu is built with them and
 * chosen() branches on them. For the two check items, chosen() changes the stored setting and then
 * sets the mark from what is in force, not from the click.
 */
#include "src/desktop/shell_tray.h"

#include <chrono>
#include <string>

#include "src/desktop/autostart.h"
#include "src/desktop/preferences.h"
#include "src/launches.h"
#include "src/texts/tray_texts.h"

namespace kestrune {

namespace {

using shellkit::MenuItem;

constexpr char product_name[] = "Kestrune";
constexpr std::chrono::milliseconds notice_limit{5000};

// The autostart folder lies beside the app's own configuration folder, hence the parent:
// ~/.config/app leads to ~/.config/autostart. An empty folder gives an empty path, which
// enable_autostart() answers with an error.
std::filesystem::path autostart_of(const shellkit::App& app) {
  const auto config = app.config_dir();
  return config.empty() ? std::filesystem::path() : autostart_file(config.parent_path());
}

MenuItem item(std::string id, const LocalizedText& label, UiLanguage language) {
  MenuItem made;
  made.kind = MenuItem::Kind::text;
  made.id = std::move(id);
  made.label = label.in(language);
  return made;
}

MenuItem check_item(std::string id, const LocalizedText& label, UiLanguage language, bool checked) {
  MenuItem made = item(std::move(id), label, language);
  made.kind = MenuItem::Kind::check;
  made.checked = checked;
  return made;
}

// The reason an autostart change failed, told to the user.
void tell(const shellkit::AppHandle& app, const std::string& reason) {
  // The log gets the reason in any case; the notification is shown only when there is a
  // notification server.
  app->log_error(reason);
  if (const auto server = app->notification_server()) {
    shellkit::DesktopNotification notice;
    notice.kind = shellkit::NotificationKind::notice;
    notice.title = texts::tray_autostart_failed.in(ui_language());
    notice.body = reason;
    server->show(notice, notice_limit, [](shellkit::NotificationResult) {});
  }
}

void chosen(const shellkit::AppHandle& app, const std::string& id, bool checked) {
  // May be null. The choice is carried out all the same, and only the update of the check mark is
  // skipped.
  auto* tray = app->service<shellkit::services::AppTray>();
  if (id == tray_open_id) {
    bring_main_back(app);
  } else if (id == tray_start_at_login_id) {
    const auto file = autostart_of(*app);
    // checked is the state the user asks for: true writes the entry, false removes it.
    const auto changed = checked ? enable_autostart(file, running_program()) : disable_autostart(file);
    if (!changed) {
      tell(app, changed.error());
    }
    if (tray != nullptr) {
      // Reading the file again puts the mark right after a refusal: if another program's enabled
      // entry could not be removed, the item shows as checked again.
      tray->set_checked(tray_start_at_login_id, read_autostart(file).enabled);
    }
  } else if (id == tray_notification_sounds_id) {
    if (const auto preferences = app->state<Preferences>()) {
      // A failed save is only logged. The new value still holds for this run, so the mark below
      // follows it.
      if (const auto saved = preferences->set_notification_sounds(checked); !saved) {
        app->log_error(saved.error());
      }
      if (tray != nullptr) {
        tray->set_checked(tray_notification_sounds_id, preferences->notification_sounds());
      }
    }
  } else if (id == tray_quit_id) {
    app->exit(0);
  }
}

}  // namespace

std::unique_ptr<shellkit::services::AppTray> make_shell_tray() {
  shellkit::services::AppTray::Config config;
  config.title = product_name;
  // The language is looked up at each call, whereas the menu's labels keep the language they were
  // installed with.
  config.tooltip = [](std::int64_t count) { return texts::tray_unread(ui_language(), count); };
  config.activated = [](const shellkit::AppHandle& app) { bring_main_back(app); };
  config.chosen = chosen;
  return std::make_unique<shellkit::services::AppTray>(std::move(config));
}

void install_shell_tray_menu(const shellkit::AppHandle& app) {
  auto* tray = app->service<shellkit::services::AppTray>();
  if (tray == nullptr) {
    return;
  }
  const UiLanguage language = ui_language();
  // Preferences should be loaded before this point, as the sounds mark is taken from them once,
  // here. Without them the item shows as checked, matching the default in Preferences.
  const auto preferences = app->state<Preferences>();
  shellkit::Menu menu;
  menu.submenus = {item(tray_open_id, texts::tray_open, language),
                   check_item(tray_start_at_login_id, texts::tray_start_at_login, language,
                              read_autostart(autostart_of(*app)).enabled),
                   check_item(tray_notification_sounds_id, texts::tray_notification_sounds, language,
                              preferences ? preferences->notification_sounds() : true),
                   MenuItem::separator(), item(tray_quit_id, texts::tray_quit, language)};
  tray->set_menu(std::move(menu));
}

}  // namespace kestrune
