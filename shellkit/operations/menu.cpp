// Menus a page builds: creating menus and items, reading and changing them,
// showing them as a pop-up and installing them as a menu bar. Their
// activations reach only the page that built them, as the event
// "shellkit://menu-event" with {"id"} sent to its window.

#include <algorithm>
#include <charconv>
#include <functional>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/resources.h"

namespace shellkit::operations {

namespace {

// Keeps a page's menus as table entries linked by id, and builds the backend's nested MenuItem
// tree from them whenever they are shown. serve_menu creates entries and edits them in place;
// after a change, refresh rebuilds the bars and tray menus, since the trees handed out earlier do
// not follow the table. The way back runs through native ids: to_item writes this prefix and the
// entry's number, and page_menu_item_chosen reads the number to find the entry and its window.
constexpr std::string_view native_prefix = "shellkit-menu:";
// Caps the recursion over entries that pages build, so that a walk ends even if ids should form a
// loop.
constexpr std::size_t max_depth = 32;  // submenus within submenus

using Kind = MenuEntry::Kind;

// Read in both directions: create looks up a name, kind_name a kind. A kind without a row here
// would be reported as a menu.
const std::pair<std::string_view, Kind> kind_names[] = {
    {"menu", Kind::menu},           {"text", Kind::text},       {"check", Kind::check},
    {"separator", Kind::separator}, {"submenu", Kind::submenu}, {"predefined", Kind::predefined},
};

// These are the spellings create accepts under the item key, so changing one breaks the pages that
// send it.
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

// A call's view of the page's resources.
struct Context {
  // The members are references, so a Context must not outlive the call it was made for.
  App& app;
  Backend& backend;
  PageResources& state;
  const Invocation& call;
  const Owner& owner;

  void fail(std::string error) const { call.responder.reject(std::move(error)); }

  // Rejects the call itself when the id is absent or no unsigned number. Once entry has passed for
  // a key, a second rid for that key cannot fail, which is why serve_menu dereferences it
  // unchecked.
  std::optional<ResourceId> rid(const char* key = "rid") const {
    const auto it = call.args.find(key);
    if (it == call.args.end() || !it->is_number_unsigned()) {
      reject_arg(call, key, "a resource id");
      return std::nullopt;
    }
    return it->get<ResourceId>();
  }

  // Null means that the call has been rejected already. Otherwise the pointer leads into the
  // table, and changes made through it are the page's changes.
  MenuEntry* entry(const char* key = "rid") const {
    const auto id = rid(key);
    if (!id) {
      return nullptr;
    }
    MenuEntry* found = state.table.find_menu(*id, owner);
    if (found == nullptr) {
      fail("no menu or menu item with id " + std::to_string(*id));
    }
    return found;
  }

  // Reads a bool, a string or, for other types, an unsigned number. A missing or mistyped
  // argument, or an exception, falls through to the single rejection at the end.
  template <typename T>
  std::optional<T> value(const char* key, const char* expected) const {
    const auto it = call.args.find(key);
    try {
      if (it != call.args.end()) {
        if constexpr (std::is_same_v<T, bool>) {
          if (it->is_boolean()) {
            return it->get<bool>();
          }
        } else if constexpr (std::is_same_v<T, std::string>) {
          if (it->is_string()) {
            return it->get<std::string>();
          }
        } else if (it->is_number_unsigned()) {
          return it->get<T>();
        }
      }
    } catch (const std::exception&) {
    }
    reject_arg(call, key, expected);
    return std::nullopt;
  }
};

// Searches downwards from within, the start included, so a menu counts as containing itself.
bool contains(Resources& table, const Owner& owner, ResourceId within, ResourceId wanted, std::size_t depth = 0) {
  if (within == wanted) {
    return true;
  }
  const MenuEntry* entry = table.find_menu(within, owner);
  if (entry == nullptr || depth > max_depth) {
    return false;
  }
  return std::ranges::any_of(entry->items,
                             [&](ResourceId child) { return contains(table, owner, child, wanted, depth + 1); });
}

// Gives the deepest level below id: 0 for a text item, 1 for a menu of plain items, 2 when one of
// those is a submenu with items.
std::size_t depth_of(Resources& table, const Owner& owner, ResourceId id, std::size_t depth = 0) {
  const MenuEntry* entry = table.find_menu(id, owner);
  if (entry == nullptr || depth > max_depth) {
    return depth;
  }
  std::size_t deepest = depth;
  for (const ResourceId child : entry->items) {
    deepest = std::max(deepest, depth_of(table, owner, child, depth + 1));
  }
  return deepest;
}

// Builds an item (and its submenu items) from a page's description.
std::expected<ResourceId, std::string> create(PageResources& state, const Owner& owner, const nlohmann::json& described,
                                              std::size_t depth = 0) {
  // A number names an entry that exists already and is linked, not copied, so one item can sit in
  // several menus and a change to it shows in each that is installed. A Kind::menu is refused
  // because it is a root and not an item.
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
  // Counted from 0 for menu.new, so an item described 32 levels down is still built and one at
  // level 33 is refused.
  if (depth > max_depth) {
    return std::unexpected("submenus nested too deeply");
  }
  MenuEntry entry;
  entry.kind = Kind::menu;
  try {
    // The depth picks the default kind: a menu at the root, a text item below it. value throws
    // when the key holds another type, and the catch below turns that into an ordinary error.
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
      // The image has to exist for this owner when the item is described; to_item looks it up
      // again each time the item is shown.
      if (state.table.find_image(image, owner) == nullptr) {
        return std::unexpected("no image with id " + std::to_string(image));
      }
      entry.icon = image;
    }
    if (const auto items = described.find("items"); items != described.end()) {
      // Relies on the kind being set above. Even an empty array is refused on an item that cannot
      // hold any.
      if (!entry.holds_items() || !items->is_array()) {
        return std::unexpected("only menus and submenus hold items, as an array");
      }
      for (const auto& child : *items) {
        auto made = create(state, owner, child, depth + 1);
        if (!made) {
          return made;
        }
        entry.items.push_back(*made);
      }
    }
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("invalid menu item description");
  }
  // Has to be read before the move takes the entry's text. An unnamed entry gets its own number as
  // its id, so entry 7 answers to 7 in menu.get, and that number is known only after add.
  const bool named = !entry.id.empty();
  const ResourceId id = state.table.add(owner, std::move(entry));
  if (!named) {
    std::get<MenuEntry>(*state.table.find_any(id)).id = std::to_string(id);
  }
  return id;
}

// A copy of the shell's own items, activating as the originals do.
ResourceId copy_shell_item(PageResources& state, const Owner& owner, const MenuItem& item) {
  MenuEntry entry;
  // Makes to_item send the original id without the prefix. page_menu_item_chosen then returns
  // false for it and the choice stays with the shell.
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
      // The children become entries of their own, so the page can change or remove them without
      // touching default_menu.
      for (const MenuItem& child : item.children) {
        entry.items.push_back(copy_shell_item(state, owner, child));
      }
      break;
  }
  return state.table.add(owner, std::move(entry));
}

// The backend's model of a page's entry.
std::optional<MenuItem> to_item(Resources& table, const Owner& owner, ResourceId id, std::size_t depth = 0) {
  const MenuEntry* entry = table.find_menu(id, owner);
  // A parent leaves out a child that gives nullopt, so one id that no longer resolves does not
  // spoil the rest of the tree.
  if (entry == nullptr || depth > max_depth) {
    return std::nullopt;
  }
  MenuItem item;
  item.label = entry->text;
  item.enabled = entry->enabled;
  switch (entry->kind) {
    case Kind::menu:
    case Kind::submenu:
      // A menu and a submenu both become a submenu item; for a root, page_menu then drops the item
      // itself and keeps its children.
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
      // Entry 12 is sent as shellkit-menu:12, which page_menu_item_chosen takes apart again. The
      // page's own id would not do, since nothing stops two pages, or two items, from using the
      // same one.
      item.id = entry->shell_item ? entry->id : std::string(native_prefix) + std::to_string(id);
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

Menu to_menu(Resources& table, const Owner& owner, ResourceId id) { return page_menu(table, owner, id); }

// The bar slots hold bare ids, while the lookups also want an owner; this recovers it. Nullopt
// means that the resource is gone.
std::optional<Owner> owner_of(Resources& table, ResourceId id) {
  Owner owner;
  if (table.find_any(id, &owner) == nullptr) {
    return std::nullopt;
  }
  return owner;
}

// Rebuilds what the menu bars show from the resources installed in them.
Status refresh(PageResources& state, Backend& backend) {
  Status result;
  const bool from_page = state.app_menu || state.help_menu || state.windows_menu;
  // bar_from_page remembers that the bar shown last came from a page, so one more pass restores
  // the default after the last slot is cleared. When neither holds, the application's bar is left
  // alone.
  if (from_page || state.bar_from_page) {
    std::optional<Menu> bar;
    if (state.app_menu) {
      if (auto owner = owner_of(state.table, *state.app_menu)) {
        bar = to_menu(state.table, *owner, *state.app_menu);
      }
    }
    // Reached when no app_menu is set or its resource is gone. The windows and help submenus are
    // then added to the default menu.
    if (!bar) {
      bar = state.default_menu.value_or(Menu{});
    }
    // Windows goes in ahead of help, and both follow the bar's own menus.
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
    if (auto owner = owner_of(state.table, id)) {
      // A failure does not end the loop, and result keeps the first error, be it from the
      // application's bar or from a window's.
      if (auto shown = backend.set_window_menu(window, to_menu(state.table, *owner, id)); !shown && result) {
        result = shown;
      }
    }
  }
  // Tray menus are built from the same entries, so they are renewed along with the bars.
  update_trays(state, backend);
  return result;
}

// Items a page passes to append, prepend and insert: one or an array.
std::optional<std::vector<ResourceId>> items_arg(const Context& c, ResourceId into) {
  const auto it = c.call.args.find("items");
  if (it == c.call.args.end()) {
    reject_arg(c.call, "items", "a menu item or an array of them");
    return std::nullopt;
  }
  // A single item is wrapped in an array, so both forms take the same path below.
  const nlohmann::json list = it->is_array() ? *it : nlohmann::json::array({*it});
  std::vector<ResourceId> made;
  const std::size_t depth = depth_of(c.state.table, c.owner, into);
  for (const auto& described : list) {
    // Starting at depth 1 makes text the default kind and refuses a whole menu as an item.
    auto id = create(c.state, c.owner, described, 1);
    if (!id) {
      c.fail(id.error());
      return std::nullopt;
    }
    // A description may name existing entries by id at any level, so the finished item is searched
    // before it is linked. Appending submenu 5 to itself, or to a submenu inside 5, is refused
    // here.
    if (contains(c.state.table, c.owner, *id, into)) {
      c.fail("a menu cannot contain itself");
      return std::nullopt;
    }
    if (depth + depth_of(c.state.table, c.owner, *id) > max_depth) {
      c.fail("submenus nested too deeply");
      return std::nullopt;
    }
    made.push_back(*id);
  }
  return made;
}

// Finds an item by the page's id, depth first.
std::optional<ResourceId> find_by_id(Resources& table, const Owner& owner, ResourceId in, const std::string& id,
                                     std::size_t depth = 0) {
  // The start itself is not compared. Ids chosen by a page need not be unique, so the first match
  // wins, and a child's whole subtree is searched before its next sibling.
  const MenuEntry* entry = table.find_menu(in, owner);
  if (entry == nullptr || depth > max_depth) {
    return std::nullopt;
  }
  for (const ResourceId child : entry->items) {
    const MenuEntry* item = table.find_menu(child, owner);
    if (item != nullptr && item->id == id) {
      return child;
    }
    if (auto deeper = find_by_id(table, owner, child, id, depth + 1)) {
      return deeper;
    }
  }
  return std::nullopt;
}

}  // namespace

// A menu as a bar, pop-up or tray menu: its items at the top level.
Menu page_menu(Resources& table, const Owner& owner, ResourceId id) {
  Menu menu;
  // The root's own text and state are dropped. An id that does not resolve gives an empty menu.
  if (auto item = to_item(table, owner, id)) {
    menu.submenus = std::move(item->children);
  }
  return menu;
}

// Works in two halves. Operations that make, pop up or install a menu return early; the rest act
// on the entry that rid names and set changed once they have altered it, so that the one refresh
// at the end rebuilds what is shown and answers the call. A branch that returns true early must
// have answered already, and one that sets changed must not have.
bool serve_menu(App& app, Backend& backend, const Invocation& call, const Owner& owner) {
  const Context c{app, backend, app.page_resources(), call, owner};
  const std::string_view cmd = call.command;
  const Responder& r = call.responder;
  auto& table = c.state.table;

  if (cmd == "menu.new") {
    // The arguments themselves are the root's description, with no key around them; without a kind
    // they make a menu.
    auto made = create(c.state, owner, call.args);
    made ? r.resolve(*made) : c.fail(made.error());
    return true;
  }
  if (cmd == "menu.create_default") {
    MenuEntry menu;
    menu.kind = Kind::menu;
    // While no default is installed the page gets an empty menu, not a refusal.
    if (c.state.default_menu) {
      for (const MenuItem& item : c.state.default_menu->submenus) {
        menu.items.push_back(copy_shell_item(c.state, owner, item));
      }
    }
    const ResourceId id = table.add(owner, std::move(menu));
    std::get<MenuEntry>(*table.find_any(id)).id = std::to_string(id);
    r.resolve(id);
    return true;
  }
  if (cmd == "menu.popup") {
    MenuEntry* entry = c.entry();
    if (entry == nullptr) {
      return true;
    }
    std::optional<Position> at;
    if (const auto it = call.args.find("position"); it != call.args.end() && !it->is_null()) {
      // find gives end on a value that is no object, so these lookups may stand before the type
      // test.
      const auto x = it->find("x");
      const auto y = it->find("y");
      if (!it->is_object() || x == it->end() || y == it->end() || !x->is_number_integer() || !y->is_number_integer()) {
        reject_arg(call, "position", "{\"x\", \"y\"} in whole pixels");
        return true;
      }
      at = Position{x->get<int>(), y->get<int>()};
    }
    const auto id = *c.rid();
    if (!entry->holds_items()) {
      c.fail("only a menu or submenu pops up");
      return true;
    }
    reply(r, backend.popup_menu(owner.window, to_menu(table, owner, id), at));
    return true;
  }
  if (cmd == "menu.set_as_app_menu" || cmd == "menu.set_as_window_menu" || cmd == "menu.set_as_help_menu" ||
      cmd == "menu.set_as_windows_menu") {
    MenuEntry* entry = c.entry();
    if (entry == nullptr) {
      return true;
    }
    const ResourceId id = *c.rid();
    const bool bar = cmd == "menu.set_as_app_menu" || cmd == "menu.set_as_window_menu";
    // A bar needs a root, while the help and windows menus are placed inside a bar and so must be
    // submenus.
    if (bar ? entry->kind != Kind::menu : entry->kind != Kind::submenu) {
      c.fail(bar ? "only a menu is installed as a menu bar"
                 : "only a submenu is installed as the help or windows menu");
      return true;
    }
    // The application has one slot of each sort, shared by all windows, so the latest page to
    // install a menu wins. Window menus are kept per window, and a new one replaces that window's
    // earlier one.
    if (cmd == "menu.set_as_app_menu") {
      c.state.app_menu = id;
    } else if (cmd == "menu.set_as_window_menu") {
      c.state.window_menus[owner.window] = id;
    } else if (cmd == "menu.set_as_help_menu") {
      c.state.help_menu = id;
    } else {
      c.state.windows_menu = id;
    }
    reply(r, refresh(c.state, backend));
    return true;
  }

  MenuEntry* entry = c.entry();
  // The rejection has been sent, so the call counts as served even if its name is unknown below.
  // With a good rid an unknown name reaches the final else and returns false.
  if (entry == nullptr) {
    return cmd.starts_with("menu.");
  }
  const ResourceId self = *c.rid();
  // Rejects the call itself when it returns false, so it is tested after the arguments have
  // passed; otherwise one call could be rejected twice.
  const auto needs_items = [&] {
    if (!entry->holds_items()) {
      c.fail("only menus and submenus hold items");
      return false;
    }
    return true;
  };
  const auto item_view = [&](ResourceId id) {
    const MenuEntry* item = table.find_menu(id, owner);
    return json{{"rid", id}, {"id", item->id}, {"kind", kind_name(item->kind)}};
  };
  bool changed = false;

  if (cmd == "menu.get") {
    const auto id = c.value<std::string>("id", "a string");
    if (id && needs_items()) {
      const auto found = find_by_id(table, owner, self, *id);
      // Finding nothing is an answer, null, and not a rejection.
      r.resolve(found ? json(*found) : json(nullptr));
    }
    return true;
  } else if (cmd == "menu.items") {
    if (needs_items()) {
      json list = json::array();
      for (const ResourceId id : entry->items) {
        list.push_back(item_view(id));
      }
      r.resolve(std::move(list));
    }
    return true;
  } else if (cmd == "menu.text") {
    r.resolve(entry->text);
    return true;
  } else if (cmd == "menu.is_enabled") {
    r.resolve(entry->enabled);
    return true;
  } else if (cmd == "menu.is_checked") {
    // create stores checked for an entry of whatever kind, so the kind has to be tested as well.
    r.resolve(entry->kind == Kind::check && entry->checked);
    return true;
  } else if (cmd == "menu.append" || cmd == "menu.prepend" || cmd == "menu.insert") {
    if (!needs_items()) {
      return true;
    }
    std::size_t at = cmd == "menu.prepend" ? 0 : entry->items.size();
    if (cmd == "menu.insert") {
      const auto position = c.value<std::size_t>("position", "an unsigned integer");
      if (!position) {
        return true;
      }
      // A position past the end means the end: 9 in a menu of 3 items becomes 3.
      at = std::min(*position, entry->items.size());
    }
    // Creating items adds to the table while entry is still held and used afterwards, so the table
    // must leave its existing entries where they are.
    auto items = items_arg(c, self);
    if (!items) {
      return true;
    }
    // The new items go in as one block in the order given: prepending two puts the first of them
    // on top. If one was refused, none is linked.
    entry->items.insert(entry->items.begin() + static_cast<std::ptrdiff_t>(at), items->begin(), items->end());
    changed = true;
  } else if (cmd == "menu.remove") {
    const auto item = c.rid("item");
    if (!item || !needs_items()) {
      return true;
    }
    const auto it = std::ranges::find(entry->items, *item);
    if (it == entry->items.end()) {
      c.fail("the item is not in the menu");
      return true;
    }
    // Only the link goes. The entry stays in the table, so the page can insert it again by its id.
    entry->items.erase(it);
    changed = true;
  } else if (cmd == "menu.remove_at") {
    const auto position = c.value<std::size_t>("position", "an unsigned integer");
    if (!position || !needs_items()) {
      return true;
    }
    // A position past the end is no failure: null says that nothing was removed, and the bars are
    // not rebuilt.
    if (*position >= entry->items.size()) {
      r.resolve(nullptr);
      return true;
    }
    const ResourceId removed = entry->items[*position];
    entry->items.erase(entry->items.begin() + static_cast<std::ptrdiff_t>(*position));
    // Refreshes here and not at the end, because this operation answers with the removed id.
    if (auto shown = refresh(c.state, backend); !shown) {
      c.fail(shown.error());
      return true;
    }
    r.resolve(removed);
    return true;
  } else if (cmd == "menu.set_text") {
    const auto text = c.value<std::string>("text", "a string");
    if (!text) {
      return true;
    }
    entry->text = *text;
    changed = true;
  } else if (cmd == "menu.set_enabled" || cmd == "menu.set_checked") {
    const auto flag = c.value<bool>(cmd == "menu.set_enabled" ? "enabled" : "checked", "a boolean");
    if (!flag) {
      return true;
    }
    if (cmd == "menu.set_checked" && entry->kind != Kind::check) {
      c.fail("only check items have a check mark");
      return true;
    }
    (cmd == "menu.set_enabled" ? entry->enabled : entry->checked) = *flag;
    changed = true;
  } else if (cmd == "menu.set_accelerator") {
    const auto it = call.args.find("accelerator");
    if (it == call.args.end() || !(it->is_null() || it->is_string())) {
      reject_arg(call, "accelerator", "a string or null");
      return true;
    }
    if (it->is_null()) {
      entry->accelerator.reset();
    } else {
      // Parsed into a local first, so a refused text leaves the old accelerator in place.
      auto parsed = parse_accelerator(it->get<std::string>());
      if (!parsed) {
        c.fail(parsed.error());
        return true;
      }
      entry->accelerator = std::move(*parsed);
    }
    changed = true;
  } else if (cmd == "menu.set_icon") {
    const auto it = call.args.find("icon");
    if (it == call.args.end() || !(it->is_null() || it->is_number_unsigned())) {
      reject_arg(call, "icon", "an image id or null");
      return true;
    }
    if (it->is_null()) {
      entry->icon.reset();
    } else if (table.find_image(it->get<ResourceId>(), owner) == nullptr) {
      c.fail("no image with id " + std::to_string(it->get<ResourceId>()));
      return true;
    } else {
      // Only the id is kept; once it no longer resolves, to_item builds the item without a
      // picture.
      entry->icon = it->get<ResourceId>();
    }
    changed = true;
  } else {
    return false;
  }
  if (changed) {
    reply(r, refresh(c.state, backend));
  }
  return true;
}

// Frees one resource and then removes each trace of it from what is shown. The slots must be
// cleared before the last refresh, which rebuilds the bars from whatever is still installed.
bool serve_resources(App& app, Backend& backend, const Invocation& call, const Owner& owner) {
  if (call.command != "resources.close") {
    return false;
  }
  const auto it = call.args.find("rid");
  if (it == call.args.end() || !it->is_number_unsigned()) {
    reject_arg(call, "rid", "a resource id");
    return true;
  }
  PageResources& state = app.page_resources();
  const auto id = it->get<ResourceId>();
  // Has to come before close, while the table can still tell that the id is a tray icon.
  if (state.table.find_tray(id, owner) != nullptr) {
    remove_trays(backend, {id});
  }
  if (!state.table.close(id, owner)) {
    call.responder.reject("no resource with id " + std::to_string(id));
    return true;
  }
  // A closed menu leaves the bars it was installed in.
  for (auto* slot : {&state.app_menu, &state.help_menu, &state.windows_menu}) {
    // bar_from_page is left as it was, so when this empties the last slot the refresh below brings
    // the default bar back.
    if (*slot == id) {
      slot->reset();
    }
  }
  // refresh visits only the windows still listed here, so a window that loses its entry has its
  // bar reset on the spot.
  std::erase_if(state.window_menus, [&](const auto& pair) {
    if (pair.second == id) {
      (void)backend.set_window_menu(pair.first, std::nullopt);
      return true;
    }
    return false;
  });
  reply(call.responder, refresh(state, backend));
  return true;
}

// Clears what a window's document made, in an order that matters: the trays are listed and removed
// while the table still knows them, then the table is freed, and only then can owner_of show which
// shared slots lost their menu. Slots holding another window's menu stay. No call waits for an
// answer, so the backend's results are dropped.
void forget_window_resources(App& app, Backend& backend, WindowId window) {
  PageResources& state = app.page_resources();
  // An installed menu is an entry of the table, so a window that owns none has no bar or slot to
  // clear.
  if (state.table.count(window) == 0) {
    return;
  }
  const bool had_own_bar = state.window_menus.erase(window) > 0;
  remove_trays(backend, state.table.trays(window));
  state.table.free_window(window);
  for (auto* slot : {&state.app_menu, &state.help_menu, &state.windows_menu}) {
    if (*slot && !owner_of(state.table, **slot)) {
      slot->reset();
    }
  }
  // The window is no longer in window_menus, so refresh would not reset its bar.
  if (had_own_bar) {
    (void)backend.set_window_menu(window, std::nullopt);
  }
  (void)refresh(state, backend);
}

// Takes apart the native id that to_item made and tells the page that owns the entry. Whatever
// carries the prefix returns true, even when its entry is gone, so that the shell does not treat
// it as one of its own items.
bool page_menu_item_chosen(App& app, std::string_view native_id) {
  if (!native_id.starts_with(native_prefix)) {
    return false;
  }
  const std::string_view digits = native_id.substr(native_prefix.size());
  ResourceId id = 0;
  // Fails when no digits follow the prefix or the number does not fit a ResourceId.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), id).ec != std::errc{}) {
    return true;
  }
  PageResources& state = app.page_resources();
  Owner owner;
  Resource* found = state.table.find_any(id, &owner);
  // The id may name another sort of resource, for which get_if gives null.
  auto* entry = found != nullptr ? std::get_if<MenuEntry>(found) : nullptr;
  auto window = app.get_window(owner.window);
  if (entry == nullptr || !window) {
    return true;  // an item of a document that is gone: nobody hears it
  }
  // Keeps the table in step with what the user sees, so the next refresh does not undo the mark.
  if (entry->kind == Kind::check) {
    entry->checked = !entry->checked;  // the backend flipped its mark already
  }
  // Carries the id the page gave the item or, if it gave none, the entry's number as text.
  app.emit_to(window->label(), "shellkit://menu-event", json{{"id", entry->id}});
  return true;
}

// Stores the menu in either case, because menu.create_default copies it and refresh falls back to
// it. While a page's menu is installed, refresh decides what shows: a page's app_menu keeps the
// bar, whereas its help or windows submenu is added to the new default.
Status install_default_menu(App& app, Backend& backend, const Menu& menu) {
  PageResources& state = app.page_resources();
  state.default_menu = menu;
  if (state.app_menu || state.help_menu || state.windows_menu) {
    return refresh(state, backend);
  }
  return backend.set_menu(menu);
}

}  // namespace shellkit::operations
