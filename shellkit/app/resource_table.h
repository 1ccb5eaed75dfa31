#pragma once
// The table of what pages create and keep by number: menus, menu items,
// pictures and tray icons (PageResources, page_resources.h, holds it).
// Each resource belongs to the top-frame document that created it (its
// window and the document's id); only that document may use or close it, and
// all of a window's resources are freed when its document is replaced, its
// engine process ends or the window goes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/app/document_budget.h"
#include "shellkit/image/image.h"
#include "shellkit/menu/menu_model.h"

namespace shellkit {

using ResourceId = std::uint64_t;

// What one page menu may expand to: every item counts once for each place
// it appears (a submenu listed twice counts twice, with all it holds), and
// submenus nest within submenus at most max_depth levels. Checked when items
// are added and when a menu is installed or shown.
namespace menu_limits {
inline constexpr std::size_t max_entries = 2048;
inline constexpr std::size_t max_depth = 32;
}  // namespace menu_limits

struct Owner {
  WindowId window = 0;
  std::string document;
  friend bool operator==(const Owner&, const Owner&) = default;
};

// A menu or one of its items. Menus and submenus list their items by id; an
// item may sit in several menus.
struct MenuEntry {
  enum class Kind { menu, text, check, separator, submenu, predefined };
  Kind kind = Kind::menu;
  std::string id;  // the page's name for it, reported with its activations
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::optional<ResourceId> icon;  // a picture of the same document
  PredefinedItem predefined = PredefinedItem::about;
  std::optional<AboutData> about;
  std::vector<ResourceId> items;  // menus and submenus
  // A copy of one of the shell's own items (menu.create_default): its
  // activations go to the shell's menu handler under id, as the original's do.
  bool shell_item = false;

  bool holds_items() const { return kind == Kind::menu || kind == Kind::submenu; }
};

// A tray icon. Its picture is a copy (closing the image leaves the icon as
// it is); its menu is a menu resource of the same document, shown as it
// changes.
struct TrayEntry {
  std::string id;  // the page's name for it (tray.get_by_id)
  std::string title;
  std::string tooltip;
  std::optional<RgbaImage> picture;
  std::optional<ResourceId> menu;
  bool visible = true;
  bool menu_on_left_click = true;
  std::filesystem::path icon_folder;
  bool shown = false;  // the desktop's tray took it (tray.new answered)
};

using Resource = std::variant<MenuEntry, RgbaImage, TrayEntry>;

class Resources {
 public:
  ResourceId add(const Owner& owner, Resource resource);
  // The resource if owner holds it; nullptr otherwise (absent, freed, another document's).
  Resource* find(ResourceId id, const Owner& owner);
  MenuEntry* find_menu(ResourceId id, const Owner& owner);
  RgbaImage* find_image(ResourceId id, const Owner& owner);
  TrayEntry* find_tray(ResourceId id, const Owner& owner);
  // The ids of the tray icons, of one window or all.
  std::vector<ResourceId> trays(std::optional<WindowId> window = std::nullopt) const;
  // Whoever holds it (the menu bar's activations).
  Resource* find_any(ResourceId id, Owner* owner = nullptr);
  // Frees one; false when owner does not hold it. Menus that listed it no
  // longer do, items that showed it as icon no longer do.
  bool close(ResourceId id, const Owner& owner);
  // The owner's menus and menu items.
  std::vector<ResourceId> menu_entries(const Owner& owner) const;
  // Forgets entries just made for a call that was then refused; nothing
  // else lists them.
  void discard(const std::vector<ResourceId>& ids);
  // Frees everything the window's documents created; the number freed.
  std::size_t free_window(WindowId window);
  std::size_t count(WindowId window) const;
  std::size_t count() const { return m_records.size(); }
  // What the owner's document holds now (document_budget.h).
  DocumentUsage usage(const Owner& owner) const;
  // Whether the owner's document may take `more` of a holding besides what
  // it holds; the refusal's text otherwise ("a page holds at most ...").
  // held_elsewhere: what the document holds of that kind outside this table
  // (the names of the events it listens to, for texts).
  std::expected<void, std::string> room_for(const Owner& owner, Holding what, std::size_t more,
                                            std::size_t held_elsewhere = 0) const;

 private:
  struct Record {
    Owner owner;
    Resource value;
  };
  std::map<ResourceId, Record> m_records;
  ResourceId m_next = 1;
};

}  // namespace shellkit
