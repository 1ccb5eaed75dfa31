#pragma once
// What one page document may hold at once of the resources it makes
// (resource_table.h). Every operation that adds to a document's holdings asks
// Resources::room_for before it adds, and refuses the call with the text it
// answers; nothing is made or changed then. The holdings go with the
// document (resources.close, a new document, the window closed).

#include <cstddef>
#include <string_view>

namespace shellkit {

// The kinds of holdings a budget counts.
enum class Holding {
  picture_bytes,  // the pixels of its pictures and of its tray icons' pictures
  menu_entries,   // the menus and menu items it made
  menu_places,    // the places in menus' item lists (an item listed twice counts twice)
  tray_icons,     // its tray icons
  text_bytes,     // the texts it leaves with the shell (page_text_bytes)
};

// What one document holds, of each kind: now (Resources::usage) or at
// the most (document_budget).
struct DocumentUsage {
  std::size_t picture_bytes = 0;
  std::size_t menu_entries = 0;
  std::size_t menu_places = 0;
  std::size_t tray_icons = 0;
  std::size_t text_bytes = 0;

  constexpr std::size_t of(Holding what) const {
    switch (what) {
      case Holding::picture_bytes: return picture_bytes;
      case Holding::menu_entries: return menu_entries;
      case Holding::menu_places: return menu_places;
      case Holding::tray_icons: return tray_icons;
      case Holding::text_bytes: return text_bytes;
    }
    return 0;
  }
};

inline constexpr DocumentUsage document_budget{
    .picture_bytes = 64u << 20,
    .menu_entries = 8192,
    .menu_places = 16384,
    .tray_icons = 32,
    .text_bytes = 16u << 20,
};

// The texts a document leaves with the shell count in bytes: its menu items'
// ids, texts and accelerators, its tray icons' ids, titles, tooltips and
// folders, and the names of the events it listens to, each listener
// listener_bytes more. One text holds at most max_text_bytes.
inline constexpr std::size_t max_text_bytes = 64u << 10;
inline constexpr std::size_t listener_bytes = 64;
inline constexpr std::string_view one_text_refusal = "a page holds at most 64 KiB in one text";

}  // namespace shellkit
