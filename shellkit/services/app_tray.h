#pragma once
// The program's own icon in the desktop's tray: there from start-up for the
// process's whole life, whatever its pages do (their icons go with their
// documents; this one does not).
//
// - It shows the application's icon, its title and the menu the program
//   gives it; a left click (Activate) and the menu's items reach the
//   program's handlers.
// - The badge count (window.set_badge_count) shows on it: a tooltip the
//   program words, and, above 0, NeedsAttention with the icon's dotted
//   attention picture.
// - While pages show tray icons of their own, it steps aside (Passive), so
//   the desktop never shows two; it comes back when they are gone.
// - Where the desktop has no tray, nothing fails and the program hears of it
//   once; a tray that appears later shows it.
//
// UI thread only: every method and every handler.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/app.h"
#include "shellkit/desktop/tray_host.h"

namespace shellkit::services {

class AppTray final : public Service {
 public:
  struct Config {
    std::string title;
    // The tooltip while the badge count is above 0 (the title otherwise).
    std::function<std::string(std::int64_t count)> tooltip;
    // A left click on the icon.
    std::function<void(const AppHandle&)> activated;
    // An item of the menu was chosen; checked is a check item's new mark.
    std::function<void(const AppHandle&, const std::string& item_id, bool checked)> chosen;
  };

  explicit AppTray(Config config) : m_config(std::move(config)) {}
  std::string_view name() const override { return "app-tray"; }
  // Hears how many icons the pages show (PageResources::on_trays_shown).
  Status on_build(App& app) override;
  void on_started(const AppHandle& app) override;

  // The icon's menu: text, check and separator items.
  void set_menu(Menu menu);
  // A check item's mark (the program's own state, which the menu shows).
  void set_checked(std::string_view item_id, bool checked);
  void set_badge_count(std::optional<std::int64_t> count);
  // How many icons the pages show in the tray now.
  void set_page_icons(std::size_t shown);

  // What the icon shows now.
  const TrayIcon& icon() const { return m_icon; }
  // Whether the desktop's tray took it.
  bool shown() const { return m_shown; }

  // The tray's input for this icon (operations/tray.cpp routes it here).
  void clicked(const TrayClick& click);
  void chosen(const std::string& item_id);

 private:
  void refresh();

  Config m_config;
  std::weak_ptr<App> m_app;
  std::shared_ptr<TrayHost> m_host;
  TrayIcon m_icon;
  std::int64_t m_count = 0;
  std::size_t m_page_icons = 0;
  bool m_added = false;
  bool m_shown = false;
};

}  // namespace shellkit::services
