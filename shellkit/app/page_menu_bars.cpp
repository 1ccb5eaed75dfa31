// What the menu bars and the tray icons' menus show of the pages' menus:
// the backend's model of a page's menu, built afresh when it changed.

#include <unordered_set>

#include "shellkit/app/app.h"
#include "shellkit/app/page_resources.h"

namespace shellkit {

namespace {

constexpr std::size_t max_depth = menu_limits::max_depth;

using Kind = MenuEntry::Kind;

// The backend's model of a page's entry.
std::optional<MenuItem> to_item(Resources& table, const Owner& owner, ResourceId id, std::size_t depth = 0) {
  const MenuEntry* entry = table.find_menu(id, owner);
  if (entry == nullptr || depth > max_depth) {
    return std::nullopt;
  }
  MenuItem item;
  item.label = entry->text;
  item.enabled = entry->enabled;
  switch (entry->kind) {
    case Kind::menu:
    case Kind::submenu:
      item.kind = MenuItem::Kind::submenu;
      for (const ResourceId child : entry->items) {
        if (auto made = to_item(table, owner, child, depth + 1)) {
          item.children.push_back(std::move(*made));
        }
      }
      return item;
    case Kind::separator: return MenuItem::separator();
    case Kind::predefined: return MenuItem::predefined_item(entry->predefined, entry->text, entry->about);
    case Kind::text:
    case Kind::check:
      item.kind = entry->kind == Kind::check ? MenuItem::Kind::check : MenuItem::Kind::text;
      item.id = entry->shell_item ? entry->id : std::string(page_item_prefix) + std::to_string(id);
      item.checked = entry->checked;
      item.accelerator = entry->accelerator;
      if (entry->icon) {
        if (const RgbaImage* icon = table.find_image(*entry->icon, owner)) {
          item.icon = *icon;
        }
      }
      return item;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Owner> owner_of(Resources& table, ResourceId id) {
  Owner owner;
  if (table.find_any(id, &owner) == nullptr) {
    return std::nullopt;
  }
  return owner;
}

namespace {

// Whether the menu `root` is, or lists at any depth, one of the changed
// entries. Every entry it reaches counts, also those nested too deeply to be
// shown: a bar found changed when it is not costs a rebuild, never a stale bar.
bool shows_changed(Resources& table, std::optional<ResourceId> root, const std::set<ResourceId>& changed) {
  if (!root) {
    return false;
  }
  const auto owner = owner_of(table, *root);
  if (!owner) {
    return false;
  }
  std::unordered_set<ResourceId> seen;
  std::vector<ResourceId> pending{*root};
  while (!pending.empty()) {
    const ResourceId id = pending.back();
    pending.pop_back();
    if (changed.contains(id)) {
      return true;
    }
    if (!seen.insert(id).second) {
      continue;
    }
    if (const MenuEntry* entry = table.find_menu(id, *owner)) {
      pending.insert(pending.end(), entry->items.begin(), entry->items.end());
    }
  }
  return false;
}

}  // namespace

Status refresh(const App& app, PageResources& state, Backend& backend, bool only_changed) {
  only_changed = only_changed && !state.rebuild_all;
  const auto shows = [&](std::optional<ResourceId> root) {
    return !only_changed || shows_changed(state.table, root, state.changed_entries);
  };
  Status result;
  const bool from_page = state.app_menu || state.help_menu || state.windows_menu;
  const bool bar_changed =
      from_page != state.bar_from_page || shows(state.app_menu) || shows(state.windows_menu) || shows(state.help_menu);
  if ((from_page || state.bar_from_page) && bar_changed) {
    std::optional<Menu> bar;
    if (state.app_menu) {
      if (auto owner = owner_of(state.table, *state.app_menu)) {
        bar = page_menu(state.table, *owner, *state.app_menu);
      }
    }
    if (!bar) {
      bar = state.default_menu.value_or(Menu{});
    }
    for (const auto& extra : {state.windows_menu, state.help_menu}) {
      if (extra) {
        if (auto owner = owner_of(state.table, *extra)) {
          if (auto item = to_item(state.table, *owner, *extra)) {
            bar->submenus.push_back(std::move(*item));
          }
        }
      }
    }
    result = backend.set_menu(*bar);
    state.bar_from_page = from_page;
  }
  for (const auto& [window, id] : state.window_menus) {
    if (auto owner = owner_of(state.table, id); owner && shows(id)) {
      const Menu bar = page_menu(state.table, *owner, id);
      if (auto shown = app.on_backend_window(window, [&](BackendWindow& w) { return w.set_window_menu(bar); });
          !shown && result) {
        result = shown;
      }
    }
  }
  if (only_changed) {
    update_trays(state, backend, shows);
  } else {
    update_trays(state, backend);
  }
  state.changed_entries.clear();
  state.rebuild_all = false;
  return result;
}

// The bars and trays that show a changed entry (PageResources) are built
// afresh once the loop has nothing else ready, after every message the page
// sent meanwhile, so that a flood of changes costs one rebuild, not one each.
void rebuild_when_idle(App& app, Backend& backend, PageResources& state) {
  if (state.refresh_posted) {
    return;
  }
  state.refresh_posted = true;
  app.post_when_idle([weak = app.weak_from_this(), &backend] {
    const auto shell = weak.lock();
    if (!shell) {
      return;
    }
    PageResources& resources = shell->page_resources();
    resources.refresh_posted = false;
    if (auto shown = refresh(*shell, resources, backend, true); !shown) {
      shell->log_error("shellkit: the menus could not be shown: " + shown.error());
    }
  });
}

// A menu as a bar, pop-up or tray menu: its items at the top level.
Menu page_menu(Resources& table, const Owner& owner, ResourceId id) {
  Menu menu;
  if (auto item = to_item(table, owner, id)) {
    menu.submenus = std::move(item->children);
  }
  return menu;
}

}  // namespace shellkit
