/*
 * Judges menus against the entry and depth limits, both before and after they exist.
 * room_for_described counts what a page's JSON would create and asks the resource table and the
 * text budget for that much room. The other checks run MenuMeter over entries already in the
 * table, so they also see items listed by id and submenus shared between places. They change no
 * menu; the first refusal is returned as text for the caller to act on.
 */
#include "shellkit/operations/menu_meter.h"

#include <algorithm>

#include "shellkit/operations/groups.h"
#include "shellkit/operations/page_call_context.h"

namespace shellkit::operations {

using shellkit::owner_of;

namespace {

constexpr std::size_t max_depth = menu_limits::max_depth;
constexpr std::size_t max_entries = menu_limits::max_entries;

}  // namespace

std::expected<void, std::string> check_document_menus(Resources& table, const Owner& owner) {
  // One meter serves the whole loop, so a submenu already measured under one menu is looked up,
  // not walked again, when another menu lists it.
  MenuMeter meter(table, owner);
  for (const ResourceId id : table.menu_entries(owner)) {
    if (auto measured = meter.measure(id); !measured) {
      return std::unexpected(measured.error());
    }
  }
  return {};
}

namespace {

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
  // The id of an existing item is a number, so it adds no entry here, though the list holding it
  // has counted its place. Counting stops once entries reach max_entries + 1, which is enough for
  // the caller to refuse.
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

}  // namespace

std::expected<void, std::string> room_for_described(const PageCall& call, const Resources& table, const Owner& owner,
                                                    const nlohmann::json& described, std::size_t places) {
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
  // Appending [{"kind": "submenu", "items": [{}, {}]}, 7] arrives with places at 2. The count
  // finds 3 entries and 2 places, so room is asked for 3 entries and 4 places.
  if (auto room = table.room_for(owner, Holding::menu_places, counted.places + places); !room) {
    return room;
  }
  return room_for_texts(call, counted.text_bytes, counted.longest);
}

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
      // The three slots are judged as one bar, so their sizes are summed: with a limit of 10,
      // menus of 6 and 5 pass alone and are refused together. The windows' own bars below are
      // measured one by one.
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
