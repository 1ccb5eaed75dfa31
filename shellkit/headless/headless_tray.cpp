/*
 * Keeps two maps by icon id: icons shown, and icons waiting for a host. An icon added without a
 * host enters the waiting map only if it asked to wait, and moves to the shown map when the host
 * returns. Clicks and menu choices reach the handlers given to on_input only for shown icons.
 */
#include "shellkit/headless/headless_tray.h"

#include <utility>

namespace shellkit::headless {

namespace {

MenuItem* find_item(std::vector<MenuItem>& items, const std::string& label) {
  return find_menu_item(items, [&label](const MenuItem& item) { return item.label == label; });
}

}  // namespace

void HeadlessTray::on_input(ClickHandler clicked, MenuItemHandler chosen) {
  m_clicked = std::move(clicked);
  m_chosen = std::move(chosen);
}

void HeadlessTray::add(TrayIconId id, const TrayIcon& icon, Done done) {
  if (m_present) {
    m_icons[id] = Shown{icon, 1};
  } else if (icon.wait_for_host) {
    // The callback is copied because it is used twice: the post below reports the missing host
    // now, and set_host_present reports success once the icon is shown.
    m_waiting[id] = Waiting{icon, done};
  }
  // The host's presence is captured now, so a change before the post runs does not alter this
  // answer.
  m_post([present = m_present, done = std::move(done)] {
    if (present) {
      done({});
    } else {
      done(std::unexpected(std::string(no_tray_host_error)));
    }
  });
}

void HeadlessTray::update(TrayIconId id, const TrayIcon& icon) {
  if (const auto it = m_icons.find(id); it != m_icons.end()) {
    it->second.icon = icon;
    ++it->second.updates;
  }
  if (const auto it = m_waiting.find(id); it != m_waiting.end()) {
    it->second.icon = icon;
  }
}

void HeadlessTray::remove(TrayIconId id) {
  m_icons.erase(id);
  m_waiting.erase(id);
}

const HeadlessTray::Shown* HeadlessTray::icon(TrayIconId id) const {
  const auto it = m_icons.find(id);
  return it == m_icons.end() ? nullptr : &it->second;
}

void HeadlessTray::set_host_present(bool present) {
  if (present && !m_present) {
    // This loop must run before the waiting icons move in; otherwise they would start with two
    // registrations instead of one.
    for (auto& [id, shown] : m_icons) {
      ++shown.registrations;
    }
    for (auto& [id, waiting] : std::exchange(m_waiting, {})) {
      m_icons[id] = Shown{waiting.icon, 1};
      m_post([done = std::move(waiting.done)] { done({}); });
    }
  }
  m_present = present;
}

bool HeadlessTray::click(TrayIconId id, TrayClick click) {
  if (!m_icons.contains(id) || !m_clicked) {
    return false;
  }
  m_clicked(id, click);
  return true;
}

bool HeadlessTray::choose(TrayIconId id, const std::string& label) {
  const auto it = m_icons.find(id);
  if (it == m_icons.end() || !it->second.icon.menu || !m_chosen) {
    return false;
  }
  // Only the first item with the label counts: if it is disabled the choice fails, even when a
  // later one is enabled.
  MenuItem* item = find_item(it->second.icon.menu->submenus, label);
  if (item == nullptr || !item->enabled) {
    return false;
  }
  if (item->kind == MenuItem::Kind::check) {
    item->checked = !item->checked;
  }
  m_chosen(id, item->id);
  return true;
}

}  // namespace shellkit::headless
