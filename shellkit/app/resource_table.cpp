/*
 * Stores pages' resources in one ordered map from number to owner and value, and checks the owner
 * on lookups made for a page. The typed finders and close all go through find, so a foreign, freed
 * or wrong-kind id gives the same negative answer. Records refer to each other by id only, which
 * is why close sweeps the map for references while free_window and discard just erase. Budgets are
 * not counted along the way: room_for asks usage, which adds up the owner's records afresh.
 */
#include "shellkit/app/resource_table.h"

#include <algorithm>
#include <iterator>

namespace shellkit {

// Ids count up from 1 and are not handed out again after a record is freed, so a stale id finds
// nothing instead of somebody else's newer resource.
ResourceId Resources::add(const Owner& owner, Resource resource) {
  const ResourceId id = m_next++;
  m_records.emplace(id, Record{owner, std::move(resource)});
  return id;
}

// The whole Owner is compared, window and document, so a new document in the same window cannot
// reach its predecessor's records. The pointer leads into a std::map node: adding or erasing other
// records leaves it valid, erasing this one ends it.
Resource* Resources::find(ResourceId id, const Owner& owner) {
  const auto it = m_records.find(id);
  return it != m_records.end() && it->second.owner == owner ? &it->second.value : nullptr;
}

MenuEntry* Resources::find_menu(ResourceId id, const Owner& owner) {
  Resource* found = find(id, owner);
  return found != nullptr ? std::get_if<MenuEntry>(found) : nullptr;
}

RgbaImage* Resources::find_image(ResourceId id, const Owner& owner) {
  Resource* found = find(id, owner);
  return found != nullptr ? std::get_if<RgbaImage>(found) : nullptr;
}

TrayEntry* Resources::find_tray(ResourceId id, const Owner& owner) {
  Resource* found = find(id, owner);
  return found != nullptr ? std::get_if<TrayEntry>(found) : nullptr;
}

// The map is ordered by id, so the icons come out in the order they were created.
std::vector<ResourceId> Resources::trays(std::optional<WindowId> window) const {
  std::vector<ResourceId> ids;
  for (const auto& [id, record] : m_records) {
    if (std::holds_alternative<TrayEntry>(record.value) && (!window || record.owner.window == *window)) {
      ids.push_back(id);
    }
  }
  return ids;
}

std::vector<ResourceId> Resources::menu_entries(const Owner& owner) const {
  std::vector<ResourceId> ids;
  for (const auto& [id, record] : m_records) {
    if (record.owner == owner && std::holds_alternative<MenuEntry>(record.value)) {
      ids.push_back(id);
    }
  }
  return ids;
}

// Erases without looking for references, so it suits only entries that no menu or icon lists yet;
// close is the way for the rest. Ids that are already absent are ignored.
void Resources::discard(const std::vector<ResourceId>& ids) {
  for (const ResourceId id : ids) {
    m_records.erase(id);
  }
}

Resource* Resources::find_any(ResourceId id, Owner* owner) {
  const auto it = m_records.find(id);
  if (it == m_records.end()) {
    return nullptr;
  }
  if (owner != nullptr) {
    *owner = it->second.owner;
  }
  return &it->second.value;
}

bool Resources::close(ResourceId id, const Owner& owner) {
  if (find(id, owner) == nullptr) {
    return false;
  }
  m_records.erase(id);
  // Every remaining record is searched, since an item may sit in several menus. std::erase drops
  // each occurrence: closing 4 turns the items 4, 7, 4 into 7. Submenus listed by a closed menu
  // keep their own records.
  for (auto& [other, record] : m_records) {
    if (auto* entry = std::get_if<MenuEntry>(&record.value)) {
      std::erase(entry->items, id);
      if (entry->icon == id) {
        entry->icon.reset();
      }
    } else if (auto* tray = std::get_if<TrayEntry>(&record.value); tray != nullptr && tray->menu == id) {
      tray->menu.reset();
    }
  }
  return true;
}

// Matches the window alone, so records of any document it has shown go together. References are
// not cleaned, as a menu and its items share one document and vanish in the same pass.
std::size_t Resources::free_window(WindowId window) {
  return std::erase_if(m_records, [&](const auto& pair) { return pair.second.owner.window == window; });
}

std::size_t Resources::count(WindowId window) const {
  return static_cast<std::size_t>(
      std::ranges::count_if(m_records, [&](const auto& pair) { return pair.second.owner.window == window; }));
}

DocumentUsage Resources::usage(const Owner& owner) const {
  DocumentUsage held;
  for (const auto& [id, record] : m_records) {
    if (record.owner != owner) {
      continue;
    }
    if (const auto* image = std::get_if<RgbaImage>(&record.value)) {
      // Pictures count by their pixel bytes. A tray icon keeps its own copy, so a 4096-byte image
      // also used for an icon counts as 8192.
      held.picture_bytes += image->rgba.size();
    } else if (const auto* entry = std::get_if<MenuEntry>(&record.value)) {
      ++held.menu_entries;
      held.menu_places += entry->items.size();
      held.text_bytes +=
          entry->id.size() + entry->text.size() + (entry->accelerator ? entry->accelerator->text.size() : 0);
    } else if (const auto* tray = std::get_if<TrayEntry>(&record.value)) {
      ++held.tray_icons;
      held.text_bytes +=
          tray->id.size() + tray->title.size() + tray->tooltip.size() + tray->icon_folder.native().size();
      if (tray->picture) {
        held.picture_bytes += tray->picture->rgba.size();
      }
    }
  }
  return held;
}

std::expected<void, std::string> Resources::room_for(const Owner& owner, Holding what, std::size_t more,
                                                     std::size_t held_elsewhere) const {
  const std::size_t limit = document_budget.of(what);
  const std::size_t held = usage(owner).of(what) + held_elsewhere;
  // Testing more against the limit first keeps limit - more from wrapping below zero, and avoids
  // adding more to held, which could overflow. With a limit of 10 and 8 held, 2 more pass (8 <= 8)
  // and 3 are refused (8 > 7).
  if (more <= limit && held <= limit - more) {
    return {};
  }
  std::string most;
  switch (what) {
    // Shifting by 20 turns bytes into whole MiB, rounding down.
    case Holding::picture_bytes: most = std::to_string(limit >> 20) + " MiB of pictures"; break;
    case Holding::menu_entries: most = std::to_string(limit) + " menus and menu items"; break;
    case Holding::menu_places: most = std::to_string(limit) + " places in its menus"; break;
    case Holding::tray_icons: most = std::to_string(limit) + " tray icons"; break;
    case Holding::text_bytes: most = std::to_string(limit >> 20) + " MiB of texts"; break;
  }
  return std::unexpected("a page holds at most " + most);
}

}  // namespace shellkit
