/*
 * Keeps one TrayIcon, m_icon, as the full description of the program's icon and pushes it to the
 * tray host whenever the menu, a check mark, the badge count or the presence of page icons
 * changes. Changes made before on_started, or without a host, are only stored, and the icon is
 * added with whatever has gathered by then. Clicks and menu choices travel the other way, from the
 * host through clicked() and chosen() to the program's handlers. The application is held weakly
 * throughout, so neither the service nor the host's callbacks keep it alive.
 */
#include "shellkit/services/app_tray.h"

#include "shellkit/operations/groups.h"

namespace shellkit::services {

namespace {

// Points into the given list so that callers can change the item in place; null when no item has
// the id. Replacing the menu invalidates the pointer.
MenuItem* find_item(std::vector<MenuItem>& items, std::string_view id) {
  return find_menu_item(items, [id](const MenuItem& item) { return item.id == id; });
}

}  // namespace

Status AppTray::on_build(App& app) {
  // The application holds its services longer than what pages made.
  app.page_resources().on_trays_shown = [this](std::size_t shown) { set_page_icons(shown); };
  return {};
}

void AppTray::on_started(const AppHandle& app) {
  m_app = app;
  m_host = app->app_tray_host();
  if (!m_host) {
    return;
  }
  if (const auto pages = app->tray_host(); m_host == pages) {
    operations::hook_tray_input(*app, *m_host);  // shared with the pages' icons: routed by id
  } else {
    // The host keeps these callbacks, so they hold the application weakly and look the service up
    // on each event; input that arrives after shutdown is dropped.
    std::weak_ptr<App> weak = app;
    m_host->on_input(
        [weak](TrayIconId, const TrayClick& click) {
          if (const auto owner = weak.lock()) {
            if (auto* own = owner->service<AppTray>()) {
              own->clicked(click);
            }
          }
        },
        [weak](TrayIconId, const std::string& item) {
          if (const auto owner = weak.lock()) {
            if (auto* own = owner->service<AppTray>()) {
              own->chosen(item);
            }
          }
        });
  }
  m_icon.title = m_config.title;
  m_icon.application_icon = true;
  m_icon.wait_for_host = true;
  m_icon.menu_on_left_click = false;  // a left click is Activate
  // Runs while m_added is still false: it fills in the tooltip, attention and visibility without
  // calling update() for an icon the host has not been given yet.
  refresh();
  m_added = true;
  std::weak_ptr<App> weak = app;
  m_host->add(app_tray_icon_id, m_icon, [this, weak](std::expected<void, std::string> added) {
    const auto owner = weak.lock();
    if (!owner) {
      return;  // the service went with the application
    }
    m_shown = added.has_value();
    if (!added) {
      // Heard once: the icon waits for a tray to appear.
      owner->log_error("the desktop has no tray for the program's icon yet: " + added.error());
    }
  });
}

void AppTray::set_menu(Menu menu) {
  m_icon.menu = std::move(menu);
  refresh();
}

void AppTray::set_checked(std::string_view item_id, bool checked) {
  if (!m_icon.menu) {
    return;
  }
  // An unknown id or an unchanged mark sends nothing to the host.
  if (MenuItem* item = find_item(m_icon.menu->submenus, item_id); item != nullptr && item->checked != checked) {
    item->checked = checked;
    refresh();
  }
}

void AppTray::set_badge_count(std::optional<std::int64_t> count) {
  // No count, zero and negative counts all become 0, so going from none to -3 causes no update,
  // while 0 to 4 does.
  const std::int64_t now = count.value_or(0) > 0 ? *count : 0;
  if (now != m_count) {
    m_count = now;
    refresh();
  }
}

void AppTray::set_page_icons(std::size_t shown) {
  const bool had = m_page_icons > 0;
  m_page_icons = shown;
  // Only the step between none and some matters: 1 to 2 changes nothing, 2 to 0 brings the icon
  // back.
  if ((shown > 0) != had) {
    refresh();
  }
}

void AppTray::clicked(const TrayClick& click) {
  const auto app = m_app.lock();
  if (app && click.button == TrayClick::Button::left && m_config.activated) {
    m_config.activated(app);
  }
}

void AppTray::chosen(const std::string& item_id) {
  const auto app = m_app.lock();
  MenuItem* item = m_icon.menu ? find_item(m_icon.menu->submenus, item_id) : nullptr;
  if (!app || item == nullptr) {
    return;
  }
  bool checked = false;
  if (item->kind == MenuItem::Kind::check) {
    // The tray flipped its copy's mark; the program decides what it shows.
    checked = !item->checked;
  }
  if (m_config.chosen) {
    m_config.chosen(app, item_id, checked);
  }
  refresh();  // shows the program's state again, whatever the tray's copy says
}

void AppTray::refresh() {
  // Without a tooltip function the title is used even while a badge is showing.
  m_icon.tooltip = m_count > 0 && m_config.tooltip ? m_config.tooltip(m_count) : m_config.title;
  m_icon.needs_attention = m_count > 0;
  m_icon.visible = m_page_icons == 0;
  if (m_added && m_host) {
    m_host->update(app_tray_icon_id, m_icon);
  }
}

}  // namespace shellkit::services
