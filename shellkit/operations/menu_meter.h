#pragma once
// The limits of the pages' menus (menu_limits, resource_table.h): what a
// menu expands to, whether a document's menus and the menu bars stay within
// them, and whether a document has room for the menus a call describes
// (document_budget.h).

#include <algorithm>
#include <cstddef>
#include <expected>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "shellkit/app/operation.h"
#include "shellkit/app/page_resources.h"

namespace shellkit::operations {

// What menus expand to, measured once per entry (an item listed in several
// places is measured once and counted for each place). Sizes stop growing
// past the limit, so a page's doubling submenus cannot overflow them.
class MenuMeter {
 public:
  static constexpr std::size_t max_entries = menu_limits::max_entries;
  static constexpr std::size_t max_depth = menu_limits::max_depth;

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
std::expected<void, std::string> check_document_menus(Resources& table, const Owner& owner);
// Whether the document has room for what a call describes (and `places`
// more places in an existing menu).
std::expected<void, std::string> room_for_described(const PageCall& call, const Resources& table, const Owner& owner,
                                                    const nlohmann::json& described, std::size_t places = 0);
// The application's menu bar (a page's menu and the submenus added to it)
// and every window's own bar are within the limits.
std::expected<void, std::string> check_bars(PageResources& state);
// Whether a page's menu is within the menu limits, to be shown as a pop-up
// or a tray icon's menu; the refusal's text otherwise.
std::expected<void, std::string> check_menu(Resources& table, const Owner& owner, ResourceId id);

}  // namespace shellkit::operations
