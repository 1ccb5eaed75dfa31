#include "shellkit/operations/menu_meter.h"

#include <algorithm>

#include "shellkit/operations/groups.h"

namespace shellkit::operations {

namespace {

constexpr std::size_t max_depth = menu_limits::max_depth;
constexpr std::size_t max_entries = menu_limits::max_entries;

using Kind = MenuEntry::Kind;

}  // namespace

// What menus expand to, measured once per entry (an item listed in several
// places is measured once and counted for each place). Sizes stop growing
// past the limit, so a page's doubling submenus cannot overflow them.
class MenuMeter {
 public:
  MenuMeter(Resources& table, const Owner& owner) : m_table(table), m_owner(owner) {}

  struct Measure {
    std::size_t entries = 0;  // the entry itself and everything below it, each place counted
    std::size_t depth = 0;    // levels of submenus below it
  };

  // Its measure, or the refusal when it contains itself, expands past the
  // limit or nests too deeply.
  std::expected<Measure, std::string> measure(ResourceId id) {
    auto measured = walk(id, 0);
    if (!measured) {
      return measured;
    }
    if (measured->entries > max_entries) {
      return std::unexpected(too_many());
    }
    if (measured->depth > max_depth) {
      return std::unexpected(too_deep());
    }
    return measured;
  }

  static std::string too_many() {
    return "a menu holds at most " + std::to_string(max_entries) +
           " entries, counting an item once for each place it appears";
  }
  static std::string too_deep() { return "submenus nest at most " + std::to_string(max_depth) + " levels deep"; }

 private:
  std::expected<Measure, std::string> walk(ResourceId id, std::size_t level) {
    if (const auto known = m_known.find(id); known != m_known.end()) {
      return known->second;
    }
    const MenuEntry* entry = m_table.find_menu(id, m_owner);
    if (entry == nullptr) {
      return Measure{};  // freed: no longer shown
    }
    if (!m_on_path.insert(id).second) {
      return std::unexpected("a menu cannot contain itself");
    }
    // Deeper than any menu that passed its checks can be, plus one change.
    if (level > 2 * max_depth + 2) {
      return std::unexpected(too_deep());
    }
    Measure measured{1, 0};
    for (const ResourceId child : entry->items) {
      auto below = walk(child, level + 1);
      if (!below) {
        return below;
      }
      measured.entries = std::min(measured.entries + below->entries, max_entries + 1);
      measured.depth = std::max(measured.depth, below->depth + 1);
    }
    m_on_path.erase(id);
    m_known.emplace(id, measured);
    return measured;
  }

  Resources& m_table;
  const Owner& m_owner;
  std::unordered_map<ResourceId, Measure> m_known;
  std::unordered_set<ResourceId> m_on_path;
};

// Every menu of the document is within the limits (after a change to one of
// them, which changes every menu that lists it).
std::expected<void, std::string> check_document_menus(Resources& table, const Owner& owner) {
  MenuMeter meter(table, owner);
  for (const ResourceId id : table.menu_entries(owner)) {
    if (auto measured = meter.measure(id); !measured) {
      return std::unexpected(measured.error());
    }
  }
  return {};
}

// What a page's description will add to its document: the entries it
// describes and the places their item lists take, capped at what no
// description within the limits exceeds.
struct Described {
  std::size_t entries = 0;
  std::size_t places = 0;
  std::size_t text_bytes = 0;  // of the texts that stay with the entries
  std::size_t longest = 0;     // the longest of them
};

void count_described(const nlohmann::json& described, Described& counted, std::size_t depth = 0) {
  if (!described.is_object() || depth > max_depth + 1 || counted.entries > max_entries) {
    return;
  }
  ++counted.entries;
  for (const char* key : {"id", "text", "accelerator"}) {
    if (const auto text = described.find(key); text != described.end() && text->is_string()) {
      const std::size_t bytes = text->get_ref<const std::string&>().size();
      counted.text_bytes += bytes;
      counted.longest = std::max(counted.longest, bytes);
    }
  }
  if (const auto items = described.find("items"); items != described.end() && items->is_array()) {
    counted.places += items->size();
    for (const auto& child : *items) {
      count_described(child, counted, depth + 1);
    }
  }
}

// Whether the document has room for what a call describes (and `places`
// more places in an existing menu).
std::expected<void, std::string> room_for_described(const PageCall& call, const Resources& table, const Owner& owner,
                                                    const nlohmann::json& described, std::size_t places = 0) {
  Described counted;
  if (described.is_array()) {
    for (const auto& item : described) {
      count_described(item, counted, 1);
    }
  } else {
    count_described(described, counted, described.is_object() ? 0 : 1);
  }
  // Everything described ends up in one menu: more than a menu holds is
  // refused before any of it is made.
  if (counted.entries > max_entries) {
    return std::unexpected(MenuMeter::too_many());
  }
  if (auto room = table.room_for(owner, Holding::menu_entries, counted.entries); !room) {
    return room;
  }
  if (auto room = table.room_for(owner, Holding::menu_places, counted.places + places); !room) {
    return room;
  }
  return room_for_texts(call, counted.text_bytes, counted.longest);
}

// The application's menu bar (a page's menu and the submenus added to it)
// and every window's own bar are within the limits.
std::expected<void, std::string> check_bars(PageResources& state) {
  std::size_t entries = 0;
  for (const auto& slot : {state.app_menu, state.windows_menu, state.help_menu}) {
    if (!slot) {
      continue;
    }
    if (auto owner = owner_of(state.table, *slot)) {
      auto measured = MenuMeter(state.table, *owner).measure(*slot);
      if (!measured) {
        return std::unexpected(measured.error());
      }
      entries += measured->entries;
    }
  }
  if (entries > max_entries) {
    return std::unexpected("the menu bar holds at most " + std::to_string(max_entries) + " entries");
  }
  for (const auto& [window, id] : state.window_menus) {
    if (auto owner = owner_of(state.table, id)) {
      if (auto measured = MenuMeter(state.table, *owner).measure(id); !measured) {
        return std::unexpected(measured.error());
      }
    }
  }
  return {};
}

std::expected<void, std::string> check_menu(Resources& table, const Owner& owner, ResourceId id) {
  auto measured = MenuMeter(table, owner).measure(id);
  if (!measured) {
    return std::unexpected(measured.error());
  }
  return {};
}

}  // namespace shellkit::operations
