#pragma once
// What one page document may hold at once of the resources it makes
// (resources.h). Every operation that adds to a document's holdings asks
// Resources::room_for before it adds, and refuses the call with the text it
// answers; nothing is made or changed then. The holdings go with the
// document (resources.close, a new document, the window closed).

#include <cstddef>
#include <string_view>

namespace shellkit::operations {

// The kinds of holdings a budget counts.
enum class Holding {
  picture_bytes,  // the pixels of its pictures and of its tray icons' pictures
  menu_entries,   // the menus and menu items it made
  menu_places,    // the places in menus' item lists (an item listed twice counts twice)
  tray_icons,     // its tray icons
};

namespace document_budget {
inline constexpr std::size_t picture_bytes = 64u << 20;
inline constexpr std::size_t menu_entries = 8192;
inline constexpr std::size_t menu_places = 16384;
inline constexpr std::size_t tray_icons = 32;

// The most a document may hold of one kind.
constexpr std::size_t limit(Holding what) {
  switch (what) {
    case Holding::picture_bytes: return picture_bytes;
    case Holding::menu_entries: return menu_entries;
    case Holding::menu_places: return menu_places;
    case Holding::tray_icons: return tray_icons;
  }
  return 0;
}

}  // namespace document_budget

// What one document holds now, counted by Resources::holdings.
struct Holdings {
  std::size_t picture_bytes = 0;
  std::size_t menu_entries = 0;
  std::size_t menu_places = 0;
  std::size_t tray_icons = 0;

  std::size_t of(Holding what) const {
    switch (what) {
      case Holding::picture_bytes: return picture_bytes;
      case Holding::menu_entries: return menu_entries;
      case Holding::menu_places: return menu_places;
      case Holding::tray_icons: return tray_icons;
    }
    return 0;
  }
};

}  // namespace shellkit::operations
