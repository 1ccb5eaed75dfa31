// Menus a page builds: creating menus and items, reading and changing them,
// showing them as a pop-up and installing them as a menu bar. Their
// activations reach only the page that built them, as the event
// "shellkit://menu-event" with {"id"} sent to its window.

#include <algorithm>
#include <charconv>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "shellkit/app/app.h"
#include "shellkit/app/page_resources.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/menu_meter.h"
#include "shellkit/operations/page_call_context.h"
#include "shellkit/operations/reply.h"

namespace shellkit::operations {

namespace {

constexpr std::size_t max_depth = menu_limits::max_depth;

using Kind = MenuEntry::Kind;

// Read in both directions: create looks up the kind a page names, and kind_name finds the name
// menu.items reports. A kind added to MenuEntry needs a row here, or pages cannot ask for it and
// kind_name reports it as "menu".
const std::pair<std::string_view, Kind> kind_names[] = {
    {"menu", Kind::menu},           {"text", Kind::text},       {"check", Kind::check},
    {"separator", Kind::separator}, {"submenu", Kind::submenu}, {"predefined", Kind::predefined},
};

// The values a page may give as "item" when the kind is "predefined". The match is exact, so
// "selectAll" is found and "selectall" is refused.
const std::pair<std::string_view, PredefinedItem> predefined_names[] = {
    {"about", PredefinedItem::about},       {"hide", PredefinedItem::hide},   {"quit", PredefinedItem::quit},
    {"undo", PredefinedItem::undo},         {"redo", PredefinedItem::redo},   {"cut", PredefinedItem::cut},
    {"copy", PredefinedItem::copy},         {"paste", PredefinedItem::paste}, {"selectAll", PredefinedItem::select_all},
    {"minimize", PredefinedItem::minimize},
};

std::string_view kind_name(Kind kind) {
  for (const auto& [name, value] : kind_names) {
    if (value == kind) {
      return name;
    }
  }
  return "menu";
}

// A menu or item of the calling document, by its id.
struct Entry {
  ResourceId id = 0;
  // Points at the table's own entry, so a handler that writes through a const Entry changes the
  // stored menu. add_items still uses the pointer after create has added entries to the same
  // table, so it must stay valid across such additions.
  MenuEntry* entry = nullptr;
  MenuEntry* operator->() const { return entry; }
};

// A menu entry of the calling document under "rid": any entry, or one that
// holds items.
arguments::Decoded<Entry> find_entry(const Context& c) {
  const auto id = arguments::unsigned_integer("rid", "a resource id")(c.args(), c.command());
  if (!id) {
    return std::unexpected(id.error());
  }
  // The lookup is made for the calling document, so an id the table does not yield for this owner
  // gets the same refusal as one that does not exist.
  MenuEntry* found = c.state.table.find_menu(*id, c.owner);
  if (found == nullptr) {
    return std::unexpected("no menu or menu item with id " + std::to_string(*id));
  }
  return Entry{*id, found};
}

arguments::Decoded<Entry> find_holder(const Context& c) {
  auto found = find_entry(c);
  // find_entry's own refusal passes through unchanged; the kind is tested only once an entry was
  // found.
  if (found && !found->entry->holds_items()) {
    return std::unexpected("only menus and submenus hold items");
  }
  return found;
}

// Their decoders (operation.h).
const auto any_entry = described(find_entry, {"rid", "a menu's or menu item's resource id",
                                              "required; `no menu or menu item with id <rid>` when the calling "
                                              "document has none"});
const auto holder = described(find_holder, {"rid", "a menu's or submenu's resource id",
                                            "required; `no menu or menu item with id <rid>` when the calling "
                                            "document has none, `only menus and submenus hold items` for an item"});

// Whether the entry holds items; rejects the call when not.
bool needs_items(const Context& c, const Entry& e) {
  // For the handlers that decode "rid" with any_entry but need a list, such as menu.get and
  // menu.remove. When this returns false the call has already been answered, so the handler must
  // return without answering again.
  if (!e->holds_items()) {
    c.fail("only menus and submenus hold items");
    return false;
  }
  return true;
}

// Builds an item (and its submenu items) from a page's description.
// Every entry it adds is listed in `made`, so that a refused call can take
// them back.
std::expected<ResourceId, std::string> create(PageResources& state, const Owner& owner, const nlohmann::json& described,
                                              std::vector<ResourceId>& made, std::size_t depth = 0) {
  // A number names an item the document already has. It is listed as it is, not copied, so one
  // item can appear in several menus and a change to it shows in each place. It is left out of
  // `made`, because taking back a refused call must not discard an entry that existed before it. A
  // top-level menu cannot be listed this way.
  if (described.is_number_unsigned()) {
    const auto id = described.get<ResourceId>();
    const MenuEntry* existing = state.table.find_menu(id, owner);
    if (existing == nullptr || existing->kind == Kind::menu) {
      return std::unexpected("no menu item with id " + std::to_string(id));
    }
    return id;
  }
  if (!described.is_object()) {
    return std::unexpected("a menu item is a resource id or an object");
  }
  // Tested before the entry's items are read, so the recursion ends here for a description nested
  // too deeply. menu.new starts at depth 0 with the menu itself, while items_arg starts at 1
  // because its items go into an existing menu.
  if (depth > max_depth) {
    return std::unexpected(MenuMeter::too_deep());
  }
  MenuEntry entry;
  entry.kind = Kind::menu;
  // value and get throw when a key is present with the wrong JSON type, for example {"enabled":
  // "yes"}. The catch below turns that into an ordinary refusal. Children made before the throw
  // are already in `made`, so the caller can still discard them.
  try {
    // Without a "kind", the outermost description is a menu and anything inside it is a text item:
    // {"items": [{"text": "Open"}]} given to menu.new makes a menu holding one text item. Below
    // the top level, "menu" is refused like an unknown kind, so nested lists have to be submenus.
    const std::string kind = described.value("kind", depth == 0 ? "menu" : "text");
    const auto named = std::ranges::find(kind_names, kind, &std::pair<std::string_view, Kind>::first);
    if (named == std::end(kind_names) || (depth > 0 && named->second == Kind::menu)) {
      return std::unexpected("unknown menu item kind: " + kind);
    }
    entry.kind = named->second;
    entry.id = described.value("id", "");
    entry.text = described.value("text", "");
    entry.enabled = described.value("enabled", true);
    entry.checked = described.value("checked", false);
    // For the accelerator and the icon, null means the same as leaving the key out. Other keys
    // have no such exception: a null "text" throws and the description is refused.
    if (const auto acc = described.find("accelerator"); acc != described.end() && !acc->is_null()) {
      auto parsed = parse_accelerator(acc->get<std::string>());
      if (!parsed) {
        return std::unexpected(parsed.error());
      }
      entry.accelerator = std::move(*parsed);
    }
    if (entry.kind == Kind::predefined) {
      const std::string which = described.value("item", "");
      const auto found =
          std::ranges::find(predefined_names, which, &std::pair<std::string_view, PredefinedItem>::first);
      if (found == std::end(predefined_names)) {
        return std::unexpected("unknown predefined menu item: " + which);
      }
      entry.predefined = found->second;
    }
    if (const auto icon = described.find("icon"); icon != described.end() && !icon->is_null()) {
      const auto image = icon->get<ResourceId>();
      // The image must be found for the same owner, so an entry is not stored with an icon id that
      // this document cannot use.
      if (state.table.find_image(image, owner) == nullptr) {
        return std::unexpected("no image with id " + std::to_string(image));
      }
      entry.icon = image;
    }
    if (const auto items = described.find("items"); items != described.end()) {
      // The key's presence is enough for a refusal on a kind that holds no items: a text item with
      // an empty "items" array is turned down too.
      if (!entry.holds_items() || !items->is_array()) {
        return std::unexpected("only menus and submenus hold items, as an array");
      }
      for (const auto& child : *items) {
        // Children are created before their parent, since the parent stores their ids. With a
        // submenu of two new items, `made` receives the two items first and the submenu last. If
        // the second item fails, the first is already in the table and is removed through `made`.
        auto item = create(state, owner, child, made, depth + 1);
        if (!item) {
          return item;
        }
        entry.items.push_back(*item);
      }
    }
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("invalid menu item description");
  }
  // Noted before the entry is moved into the table, because entry.id may not be read afterwards.
  // An entry without a name of its own takes its resource id as text, which is known only once add
  // returns: resource 12 gets the id "12", and menu.get can then find it.
  const bool named = !entry.id.empty();
  const ResourceId id = state.table.add(owner, std::move(entry));
  made.push_back(id);
  if (!named) {
    std::get<MenuEntry>(*state.table.find_any(id)).id = std::to_string(id);
  }
  return id;
}

// A copy of the shell's own items, activating as the originals do.
ResourceId copy_shell_item(PageResources& state, const Owner& owner, const MenuItem& item) {
  MenuEntry entry;
  // Marks the entry as a copy of one of the shell's items. It keeps the shell's id as it stands,
  // unlike entries from create, which fall back to their resource number.
  entry.shell_item = true;
  entry.id = item.id;
  entry.text = item.label;
  entry.enabled = item.enabled;
  entry.checked = item.checked;
  entry.accelerator = item.accelerator;
  entry.predefined = item.predefined;
  entry.about = item.about;
  switch (item.kind) {
    case MenuItem::Kind::text: entry.kind = Kind::text; break;
    case MenuItem::Kind::check: entry.kind = Kind::check; break;
    case MenuItem::Kind::separator: entry.kind = Kind::separator; break;
    case MenuItem::Kind::predefined: entry.kind = Kind::predefined; break;
    case MenuItem::Kind::submenu:
      entry.kind = Kind::submenu;
      // Children are added first so that their ids can be listed in the copy. There is no list of
      // what was made and no way to refuse midway, so menu.create_default checks the room for the
      // whole tree before the first copy.
      for (const MenuItem& child : item.children) {
        entry.items.push_back(copy_shell_item(state, owner, child));
      }
      break;
  }
  return state.table.add(owner, std::move(entry));
}

// Items a page passes to append, prepend and insert: one or an array.
// The entries described are made (and listed in `made`); the document must
// have room for them and for their places in the menu.
std::optional<std::vector<ResourceId>> items_arg(const Context& c, const nlohmann::json& given,
                                                 std::vector<ResourceId>& made) {
  // The places the new items take in the receiving menu itself: an array of three needs 3, a
  // single description or id needs 1, an empty array needs 0. Places inside described submenus are
  // counted by room_for_described.
  const std::size_t count = given.is_array() ? given.size() : 1;
  if (auto room = room_for_described(c.call, c.state.table, c.owner, given, count); !room) {
    c.fail(room.error());
    return std::nullopt;
  }
  std::vector<ResourceId> items;
  const auto add = [&](const nlohmann::json& described) {
    // Depth 1 makes these descriptions count as items: the default kind is text and a top-level
    // menu is refused. The first failure rejects the call and stops the loop, leaving the entries
    // made so far in `made` for add_items to discard.
    auto id = create(c.state, c.owner, described, made, 1);
    if (!id) {
      c.fail(id.error());
      return false;
    }
    items.push_back(*id);
    return true;
  };
  if (given.is_array()) {
    for (const auto& described : given) {
      if (!add(described)) {
        return std::nullopt;
      }
    }
  } else if (!add(given)) {
    return std::nullopt;
  }
  return items;
}

// Finds an item by the page's id, depth first.
std::optional<ResourceId> find_by_id(Resources& table, const Owner& owner, ResourceId in, const std::string& id,
                                     std::size_t depth = 0) {
  const MenuEntry* entry = table.find_menu(in, owner);
  // An entry that is gone ends this branch without an error. The depth test bounds the recursion
  // whatever the lists contain.
  if (entry == nullptr || depth > max_depth) {
    return std::nullopt;
  }
  for (const ResourceId child : entry->items) {
    const MenuEntry* item = table.find_menu(child, owner);
    // Each child is compared before its own items, and those before the next sibling. If a first
    // submenu contains "x" and a later sibling is also called "x", the nested one is returned. The
    // menu the search starts from is not compared.
    if (item != nullptr && item->id == id) {
      return child;
    }
    if (auto deeper = find_by_id(table, owner, child, id, depth + 1)) {
      return deeper;
    }
  }
  return std::nullopt;
}

// menu_operation gives this to every operation it makes, and the whole table below is built
// through it, so one permission covers reading, changing, popping up and installing menus.
constexpr std::string_view permission = "menu:default";

template <typename Handler, typename... Decoders>
Operation menu_operation(std::string_view name, Handler handler, Decoders... decoders) {
  // The decoded values reach the handler after the Context, in the order the decoders are listed.
  // A handler's parameters must therefore follow the order of its decoders.
  return operation_of<Context>(name, permission, std::move(handler), std::move(decoders)...);
}

// A change to an entry (its look, its items, where it is installed) that
// the bars and trays may show: those that show it are rebuilt when idle. The
// call is answered with `value` at once.
void changed(const Context& c, ResourceId touched, json value = nullptr) {
  // The entry is recorded before the rebuild is requested, so the rebuild can tell which entry was
  // touched. The caller must have finished its change and its checks by now, because the call is
  // answered here and can no longer be refused.
  c.state.changed_entries.insert(touched);
  rebuild_when_idle(c.app, c.backend, c.state);
  c.responder().resolve(std::move(value));
}

// A menu installed in one of the bar's slots.
Operation install(std::string_view name, bool bar, std::optional<ResourceId> PageResources::*slot) {
  return menu_operation(
      name,
      [bar, slot](const Context& c, const Entry& e) {
        // `bar` picks the kind required: a top-level menu for a menu bar, a submenu for the help
        // and windows slots. A null `slot` means the calling window's own bar, kept in
        // window_menus under the window's id instead of in a member of PageResources.
        if (bar ? e->kind != Kind::menu : e->kind != Kind::submenu) {
          c.fail(bar ? "only a menu is installed as a menu bar"
                     : "only a submenu is installed as the help or windows menu");
          return;
        }
        // Installed tentatively: refused, the bars stay as they were.
        const auto own_bar = c.state.window_menus.find(c.owner.window);
        // Keeps the previous choice for the way back. For a window's own bar, nullopt means the
        // window had no bar of its own, so a refusal erases the map entry instead of storing an id
        // in it.
        const std::optional<ResourceId> before =
            slot != nullptr ? c.state.*slot
                            : (own_bar != c.state.window_menus.end() ? std::optional(own_bar->second) : std::nullopt);
        if (slot != nullptr) {
          c.state.*slot = e.id;
        } else {
          c.state.window_menus[c.owner.window] = e.id;
        }
        // check_bars reads the installed slots from the state, so the new menu must already be in
        // place to be counted together with the others.
        if (auto fits = check_bars(c.state); !fits) {
          if (slot != nullptr) {
            c.state.*slot = before;
          } else if (before) {
            c.state.window_menus[c.owner.window] = *before;
          } else {
            c.state.window_menus.erase(c.owner.window);
          }
          c.fail(fits.error());
          return;
        }
        changed(c, e.id);
      },
      any_entry);
}

// Items added to a menu at a place: first, last, or a position.
void add_items(const Context& c, const Entry& e, std::size_t at, const nlohmann::json& described) {
  // `at` must not exceed the number of items the menu holds. The callers see to that: they pass
  // the current size, 0, or a position cut to the size.
  std::vector<ResourceId> made;
  auto items = items_arg(c, described, made);
  if (!items) {
    // items_arg has already rejected the call; what is left to do is to take back the entries made
    // before the failing one. The menu's own list has not been touched yet.
    c.state.table.discard(made);
    return;
  }
  const auto first = e->items.begin() + static_cast<std::ptrdiff_t>(at);
  e->items.insert(first, items->begin(), items->end());
  // The change reaches every menu that lists this one, installed or not.
  auto fits = check_document_menus(c.state.table, c.owner);
  // The document check also finds loops: if submenu T is listed in S, appending S's id to T makes
  // S contain itself and is refused. The bars are checked afterwards because the application's bar
  // adds up several menus, which may each be within the limit alone.
  if (fits) {
    fits = check_bars(c.state);
  }
  if (!fits) {
    // The position is worked out again because insert may have moved the list's storage. With [a,
    // b] and two items inserted at 1, the list is [a, x, y, b], and erasing from 1 up to 3
    // restores [a, b].
    const auto placed = e->items.begin() + static_cast<std::ptrdiff_t>(at);
    e->items.erase(placed, placed + static_cast<std::ptrdiff_t>(items->size()));
    // Done after the erase, so the menu no longer lists the entries being discarded. Existing
    // items that the call named by id are not in `made` and survive.
    c.state.table.discard(made);
    c.fail(fits.error());
    return;
  }
  changed(c, e.id);
}

const auto is_text_or_null = [](const nlohmann::json& v) { return v.is_string() || v.is_null(); };

// The items append, prepend and insert describe: one or an array (made by items_arg).
const arguments::Value described_items = arguments::value(
    "items", [](const nlohmann::json&) { return true; }, "a menu item or an array of them");
const auto is_image_or_null = [](const nlohmann::json& v) { return v.is_number_unsigned() || v.is_null(); };

// Where a pop-up opens: the page's point in whole pixels, or none.
arguments::Decoded<std::optional<Position>> read_popup_position(const nlohmann::json& args, std::string_view command) {
  const auto it = args.find("position");
  if (it == args.end() || it->is_null()) {
    return std::optional<Position>();
  }
  // find on a JSON value that is not an object returns its end, so looking up before the is_object
  // test is harmless. Both results must be compared with end before they are read. {"x": 10, "y":
  // 20} is accepted, while {"x": 10.5, "y": 20} is refused because 10.5 is not an integer.
  const auto x = it->find("x");
  const auto y = it->find("y");
  if (!it->is_object() || x == it->end() || y == it->end() || !x->is_number_integer() || !y->is_number_integer()) {
    return std::unexpected(arguments::refusal(args, "position", command, "{\"x\", \"y\"} in whole pixels"));
  }
  return std::optional<Position>(Position{x->get<int>(), y->get<int>()});
}
const auto popup_position = described(read_popup_position, {"position", "`{\"x\", \"y\"}` in whole pixels or null",
                                                            "optional, where the pointer is when absent"});

}  // namespace

std::span<const Operation> menu_operations() {
  // Static because the returned span only points at the array. It is built on the first call and
  // stays in place for later ones.
  static const Operation table[] = {
      menu_operation("menu.new",
                     [](const Context& c) {
                       auto& resources = c.state.table;
                       // The call's arguments are themselves the description. No extra places are
                       // asked for, since a new menu is not yet listed in another one.
                       if (auto room = room_for_described(c.call, resources, c.owner, c.args()); !room) {
                         c.fail(room.error());
                         return;
                       }
                       std::vector<ResourceId> made;
                       auto id = create(c.state, c.owner, c.args(), made);
                       if (id) {
                         // Only the new entries changed: what the new one expands to says it all.
                         if (auto measured = MenuMeter(resources, c.owner).measure(*id); !measured) {
                           // Needed besides the room check because existing items named by id
                           // bring everything below them. A new menu listing one submenu of 3
                           // items twice is a single described entry, yet it expands to 1 + 4 + 4
                           // = 9. The refusal is put into `id` so that the branch below discards
                           // the new entries in either case.
                           id = std::unexpected(measured.error());
                         }
                       }
                       if (!id) {
                         resources.discard(made);
                         c.fail(id.error());
                         return;
                       }
                       c.responder().resolve(*id);
                     })
          .reading({"",
                    "the menu's description itself: `kind`, `id`, `text`, `enabled`, `checked`, "
                    "`accelerator`, `item`, `icon`, `items` (the web app's developers' guide, Menus)",
                    ""}),
      menu_operation("menu.create_default",
                     [](const Context& c) {
                       // Starts at 1 for the menu itself, which takes no place in a list. For a
                       // default menu of two submenus with 2 and 3 items, copies ends at 1 + 2 + 5
                       // = 8 and places at 7.
                       std::size_t copies = 1;
                       std::size_t places = 0;
                       const std::function<void(const std::vector<MenuItem>&)> count =
                           [&](const std::vector<MenuItem>& items) {
                             copies += items.size();
                             places += items.size();
                             for (const MenuItem& item : items) {
                               count(item.children);
                             }
                           };
                       if (c.state.default_menu) {
                         count(c.state.default_menu->submenus);
                       }
                       // Both kinds of room are confirmed before anything is copied, because the
                       // copies are not tracked and could not be taken back afterwards.
                       for (const auto& [what, more] :
                            {std::pair{Holding::menu_entries, copies}, std::pair{Holding::menu_places, places}}) {
                         if (auto room = c.state.table.room_for(c.owner, what, more); !room) {
                           c.fail(room.error());
                           return;
                         }
                       }
                       MenuEntry menu;
                       menu.kind = Kind::menu;
                       // Without a default menu the page still gets a menu, just an empty one.
                       if (c.state.default_menu) {
                         for (const MenuItem& item : c.state.default_menu->submenus) {
                           menu.items.push_back(copy_shell_item(c.state, c.owner, item));
                         }
                       }
                       const ResourceId id = c.state.table.add(c.owner, std::move(menu));
                       std::get<MenuEntry>(*c.state.table.find_any(id)).id = std::to_string(id);
                       c.responder().resolve(id);
                     }),
      menu_operation(
          "menu.get",
          [](const Context& c, const Entry& e, const std::string& id) {
            // Finding nothing is answered with null, not a refusal; an entry that cannot hold
            // items is refused by needs_items.
            if (needs_items(c, e)) {
              const auto found = find_by_id(c.state.table, c.owner, e.id, id);
              c.responder().resolve(found ? json(*found) : json(nullptr));
            }
          },
          any_entry, arguments::string("id")),
      menu_operation(
          "menu.items",
          [](const Context& c, const Entry& e) {
            if (!needs_items(c, e)) {
              return;
            }
            json list = json::array();
            for (const ResourceId id : e->items) {
              const MenuEntry* item = c.state.table.find_menu(id, c.owner);
              list.push_back(json{{"rid", id}, {"id", item->id}, {"kind", kind_name(item->kind)}});
            }
            c.responder().resolve(std::move(list));
          },
          any_entry),
      menu_operation(
          "menu.text", [](const Context& c, const Entry& e) { c.responder().resolve(e->text); }, any_entry),
      menu_operation(
          "menu.is_enabled", [](const Context& c, const Entry& e) { c.responder().resolve(e->enabled); }, any_entry),
      menu_operation(
          "menu.is_checked",
          [](const Context& c, const Entry& e) { c.responder().resolve(e->kind == Kind::check && e->checked); },
          any_entry),
      menu_operation(
          "menu.append",
          [](const Context& c, const Entry& e, const nlohmann::json& items) {
            add_items(c, e, e->items.size(), items);
          },
          holder, described_items),
      menu_operation(
          "menu.prepend",
          [](const Context& c, const Entry& e, const nlohmann::json& items) { add_items(c, e, 0, items); }, holder,
          described_items),
      menu_operation(
          "menu.insert",
          [](const Context& c, const Entry& e, std::uint64_t position, const nlohmann::json& items) {
            // A position past the end is cut to the size: inserting at 10 into a menu of 3 items
            // inserts at 3, the same as appending.
            add_items(c, e, std::min<std::size_t>(position, e->items.size()), items);
          },
          holder, arguments::unsigned_integer("position"), described_items),
      menu_operation(
          "menu.remove",
          [](const Context& c, const Entry& e, ResourceId item) {
            if (!needs_items(c, e)) {
              return;
            }
            // Takes out the first place the item appears: removing 5 from [5, 7, 5] leaves [7, 5].
            // The entry itself stays in the table, so the page can add it again by its id. No
            // limit is checked, since a removal cannot make a menu larger or deeper.
            const auto it = std::ranges::find(e->items, item);
            if (it == e->items.end()) {
              c.fail("the item is not in the menu");
              return;
            }
            e->items.erase(it);
            changed(c, e.id);
          },
          any_entry, arguments::unsigned_integer("item", "a resource id")),
      menu_operation(
          "menu.remove_at",
          [](const Context& c, const Entry& e, std::uint64_t position) {
            if (!needs_items(c, e)) {
              return;
            }
            // Past the end there is nothing to remove, so the answer is null and no rebuild is
            // requested. menu.remove differs: it refuses an item that is not in the list.
            if (position >= e->items.size()) {
              c.responder().resolve(nullptr);
              return;
            }
            // Read before the erase, as it is the call's answer: removing position 1 of [4, 9, 6]
            // answers 9 and leaves [4, 6].
            const ResourceId removed = e->items[position];
            e->items.erase(e->items.begin() + static_cast<std::ptrdiff_t>(position));
            changed(c, e.id, removed);
          },
          any_entry, arguments::unsigned_integer("position")),
      menu_operation(
          "menu.set_text",
          [](const Context& c, const Entry& e, std::string text) {
            // Only growth is asked of the budget: going from "Open" to "Open file" needs 9 - 4 = 5
            // bytes more, and a shorter text needs 0. The full new length is passed as well, for
            // the limit on a single text.
            const std::size_t more = text.size() > e->text.size() ? text.size() - e->text.size() : 0;
            if (auto room = room_for_texts(c.call, more, text.size()); !room) {
              c.fail(room.error());
              return;
            }
            e->text = std::move(text);
            changed(c, e.id);
          },
          any_entry, arguments::string("text")),
      menu_operation(
          "menu.set_accelerator",
          [](const Context& c, const Entry& e, const nlohmann::json& accelerator) {
            if (accelerator.is_null()) {
              e->accelerator.reset();
            } else {
              // Parsed into a local first, so a text that does not parse leaves the entry's
              // present accelerator as it was.
              auto parsed = parse_accelerator(accelerator.get<std::string>());
              if (!parsed) {
                c.fail(parsed.error());
                return;
              }
              e->accelerator = std::move(*parsed);
            }
            changed(c, e.id);
          },
          any_entry, arguments::value("accelerator", is_text_or_null, "a string or null")),
      menu_operation(
          "menu.set_icon",
          [](const Context& c, const Entry& e, const nlohmann::json& icon) {
            // Null is tested first because the branches after it read the value as an id. An image
            // not found for this document is refused and the old icon stays.
            if (icon.is_null()) {
              e->icon.reset();
            } else if (c.state.table.find_image(icon.get<ResourceId>(), c.owner) == nullptr) {
              c.fail("no image with id " + std::to_string(icon.get<ResourceId>()));
              return;
            } else {
              e->icon = icon.get<ResourceId>();
            }
            changed(c, e.id);
          },
          any_entry, arguments::value("icon", is_image_or_null, "an image id or null")),
      menu_operation(
          "menu.set_enabled",
          [](const Context& c, const Entry& e, bool enabled) {
            e->enabled = enabled;
            changed(c, e.id);
          },
          any_entry, arguments::boolean("enabled")),
      menu_operation(
          "menu.set_checked",
          [](const Context& c, const Entry& e, bool checked) {
            // create stores "checked" for whatever kind is described, but menu.is_checked answers
            // false unless the kind is check. Refusing here spares the page a change that it could
            // not read back.
            if (e->kind != Kind::check) {
              c.fail("only check items have a check mark");
              return;
            }
            e->checked = checked;
            changed(c, e.id);
          },
          any_entry, arguments::boolean("checked")),
      menu_operation(
          "menu.popup",
          [](const Context& c, const Entry& e, const std::optional<Position>& at) {
            if (!e->holds_items()) {
              c.fail("only a menu or submenu pops up");
              return;
            }
            // Measured before page_menu turns the entries into a Menu, so a menu that contains
            // itself or expands past the limits is refused before that work starts.
            if (auto measured = MenuMeter(c.state.table, c.owner).measure(e.id); !measured) {
              c.fail(measured.error());
              return;
            }
            const Menu menu = page_menu(c.state.table, c.owner, e.id);
            reply(c.responder(),
                  c.app.on_backend_window(c.owner.window, [&](BackendWindow& w) { return w.popup_menu(menu, at); }));
          },
          any_entry, popup_position),
      install("menu.set_as_app_menu", true, &PageResources::app_menu),
      install("menu.set_as_window_menu", true, nullptr),
      install("menu.set_as_help_menu", false, &PageResources::help_menu),
      install("menu.set_as_windows_menu", false, &PageResources::windows_menu),
  };
  return table;
}

}  // namespace shellkit::operations
