// Tray icons a page puts in the desktop's tray: made with tray.new, found by
// the page's id, changed one property at a time and removed. The desktop's
// tray shows them (Backend::tray_host); a click on the icon reaches the page
// that made it as the event "shellkit://tray-event", a click on an item of
// its menu as the menu's "shellkit://menu-event".

#include <optional>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/posix_path.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/resources.h"
#include "shellkit/support/private_folder.h"

namespace shellkit::operations {

namespace {

constexpr char no_tray[] = "the desktop has no tray";

// The folders a tray picture may be written in as a file, for hosts that
// read icons by name: the shell's own runtime folder and its cache folder,
// and folders below them. Without a runtime folder there is no default one:
// hosts get the pixels (IconPixmap) only.
struct IconFolders {
  std::optional<std::filesystem::path> runtime;
  std::optional<std::filesystem::path> cache;

  explicit IconFolders(const App& app) {
    const auto env = path::process_environment();
    const std::string& identifier = app.settings().identifier;
    if (const auto folder = path::known_folder("runtime", identifier, env)) {
      runtime = std::filesystem::path(*folder) / identifier;
    }
    if (const auto folder = path::known_folder("appCache", identifier, env)) {
      cache = std::filesystem::path(*folder);
    }
  }

  // The folder under the runtime folder that pictures go to unless the page
  // names one; empty when it cannot be made.
  std::filesystem::path standard() const {
    if (!runtime || !make_folder_under(*runtime, *runtime / "tray")) {
      return {};
    }
    return *runtime / "tray";
  }

  // The root that folder lies in, if any.
  std::optional<std::filesystem::path> root_of(const std::filesystem::path& folder) const {
    for (const auto& root : {runtime, cache}) {
      if (root && lies_under(*root, folder)) {
        return root;
      }
    }
    return std::nullopt;
  }

  std::string refusal() const {
    std::string text = "the tray's folder must be in the shell's ";
    if (runtime) {
      text += "runtime folder (" + runtime->string() + ") or its ";
    }
    text += "cache folder";
    if (cache) {
      text += " (" + cache->string() + ")";
    }
    return text;
  }
};

TrayIcon to_icon(Resources& table, const Owner& owner, const TrayEntry& entry) {
  TrayIcon icon;
  icon.title = entry.title;
  icon.tooltip = entry.tooltip;
  icon.picture = entry.picture;
  icon.visible = entry.visible;
  icon.menu_on_left_click = entry.menu_on_left_click;
  icon.icon_folder = entry.icon_folder;
  if (entry.menu) {
    icon.menu = page_menu(table, owner, *entry.menu);
  }
  return icon;
}

std::string_view button_name(TrayClick::Button button) {
  switch (button) {
    case TrayClick::Button::left: return "left";
    case TrayClick::Button::middle: return "middle";
    case TrayClick::Button::right: return "right";
  }
  return "left";
}

// The tray's clicks reach the page that made the icon, and nobody once its
// document is gone.
void hook_input(App& app, TrayHost& host) {
  PageResources& state = app.page_resources();
  if (state.tray_hooked) {
    return;
  }
  state.tray_hooked = true;
  host.on_input(
      [&app](TrayIconId id, const TrayClick& click) {
        Owner owner;
        Resource* found = app.page_resources().table.find_any(id, &owner);
        const auto* entry = found != nullptr ? std::get_if<TrayEntry>(found) : nullptr;
        auto window = app.get_window(owner.window);
        if (entry == nullptr || !window) {
          return;
        }
        app.emit_to(window->label(), "shellkit://tray-event",
                    json{{"id", entry->id},
                         {"rid", id},
                         {"type", "click"},
                         {"button", button_name(click.button)},
                         {"position", json{{"x", click.x}, {"y", click.y}}}});
      },
      [&app](TrayIconId, const std::string& item) { page_menu_item_chosen(app, item); });
}

struct Context {
  App& app;
  Backend& backend;
  TrayHost* host;
  PageResources& state;
  const Invocation& call;
  const Owner& owner;

  void fail(std::string error) const { call.responder.reject(std::move(error)); }

  // args[key] when present and of the kind check accepts; nullopt after
  // rejecting the call.
  template <typename Check>
  std::optional<nlohmann::json> arg(const char* key, Check check, const char* expected) const {
    const auto it = call.args.find(key);
    if (it == call.args.end() || !check(*it)) {
      reject_arg(call, key, expected);
      return std::nullopt;
    }
    return *it;
  }

  TrayEntry* tray() const {
    const auto id = arg(
        "rid", [](const auto& v) { return v.is_number_unsigned(); }, "a resource id");
    if (!id) {
      return nullptr;
    }
    TrayEntry* found = state.table.find_tray(id->template get<ResourceId>(), owner);
    if (found == nullptr) {
      fail("no tray icon with id " + id->dump());
    }
    return found;
  }

  // The icon's picture: a copy of an image of this document, the picture of
  // a PNG, JPEG or ICO file's bytes, or none for null.
  bool picture(const char* key, const nlohmann::json& value, TrayEntry& entry) const {
    if (value.is_null()) {
      entry.picture.reset();
      return true;
    }
    if (value.is_array()) {
      const auto bytes = bytes_arg(call, key);
      if (!bytes) {
        return false;
      }
      auto decoded = backend.decode_image(*bytes);
      if (!decoded) {
        fail(decoded.error());
        return false;
      }
      if (!fits(*decoded, entry)) {
        return false;
      }
      entry.picture = std::move(*decoded);
      return true;
    }
    const RgbaImage* image =
        value.is_number_unsigned() ? state.table.find_image(value.get<ResourceId>(), owner) : nullptr;
    if (image == nullptr) {
      fail("no image with id " + value.dump());
      return false;
    }
    if (!fits(*image, entry)) {
      return false;
    }
    entry.picture = *image;
    return true;
  }

  // The document has room for the picture in place of the icon's own.
  bool fits(const RgbaImage& picture, const TrayEntry& entry) const {
    const std::size_t replaced = entry.picture ? entry.picture->rgba.size() : 0;
    const std::size_t more = picture.rgba.size() > replaced ? picture.rgba.size() - replaced : 0;
    if (auto room = state.table.room_for(owner, Holding::picture_bytes, more); !room) {
      fail(room.error());
      return false;
    }
    return true;
  }

  bool menu(const nlohmann::json& value, TrayEntry& entry) const {
    if (value.is_null()) {
      entry.menu.reset();
      return true;
    }
    const MenuEntry* menu =
        value.is_number_unsigned() ? state.table.find_menu(value.get<ResourceId>(), owner) : nullptr;
    if (menu == nullptr || !menu->holds_items()) {
      fail("no menu with id " + value.dump());
      return false;
    }
    if (auto fits = check_menu(state.table, owner, value.get<ResourceId>()); !fits) {
      fail(fits.error());
      return false;
    }
    entry.menu = value.get<ResourceId>();
    return true;
  }

  // Only a folder of the shell's own (IconFolders); it is made there, owner-only,
  // when missing, and nothing is made for a folder anywhere else.
  bool folder(const nlohmann::json& value, TrayEntry& entry) const {
    const IconFolders folders(app);
    if (value.is_null()) {
      entry.icon_folder = folders.standard();
      return true;
    }
    const std::filesystem::path path = value.get<std::string>();
    if (!path.is_absolute()) {
      fail("the tray's folder must be an absolute path");
      return false;
    }
    const std::filesystem::path normal = path.lexically_normal();
    const auto root = folders.root_of(normal);
    if (!root) {
      fail(folders.refusal());
      return false;
    }
    if (const auto made = make_folder_under(*root, normal); !made) {
      fail("the tray's folder cannot be used: " + made.error());
      return false;
    }
    entry.icon_folder = normal;
    return true;
  }
};

const auto is_text = [](const nlohmann::json& v) { return v.is_string(); };
const auto is_text_or_null = [](const nlohmann::json& v) { return v.is_string() || v.is_null(); };
const auto is_flag = [](const nlohmann::json& v) { return v.is_boolean(); };
const auto is_rid_or_null = [](const nlohmann::json& v) { return v.is_number_unsigned() || v.is_null(); };
const auto is_icon = [](const nlohmann::json& v) { return v.is_number_unsigned() || v.is_array() || v.is_null(); };
constexpr char icon_expected[] = "an image id, an image file's bytes or null";

void create(const Context& c) {
  if (c.host == nullptr) {
    c.fail(std::string(no_tray) + " (this program cannot reach one)");
    return;
  }
  // Each icon is an object and a name on the session bus, and the desktop's
  // tray shows every one: a document keeps to a few.
  if (const auto room = c.state.table.room_for(c.owner, Holding::tray_icons, 1); !room) {
    c.fail(room.error());
    return;
  }
  const nlohmann::json& args = c.call.args;
  TrayEntry entry;
  const auto optional = [&](const char* key, auto check, const char* expected) -> std::optional<nlohmann::json> {
    if (!args.contains(key)) {
      return nlohmann::json();  // absent: null
    }
    return c.arg(key, check, expected);
  };
  const auto id = optional("id", is_text_or_null, "a string");
  const auto icon = id ? optional("icon", is_icon, icon_expected) : std::nullopt;
  const auto menu = icon ? optional("menu", is_rid_or_null, "a menu id or null") : std::nullopt;
  const auto title = menu ? optional("title", is_text_or_null, "a string or null") : std::nullopt;
  const auto tooltip = title ? optional("tooltip", is_text_or_null, "a string or null") : std::nullopt;
  const auto folder = tooltip ? optional("tempDirPath", is_text_or_null, "a string or null") : std::nullopt;
  const auto left = folder ? optional("showMenuOnLeftClick", is_flag, "a boolean") : std::nullopt;
  const auto visible = left ? optional("visible", is_flag, "a boolean") : std::nullopt;
  const auto as_template = visible ? optional("iconAsTemplate", is_flag, "a boolean") : std::nullopt;
  if (!as_template || !c.picture("icon", *icon, entry) || !c.menu(*menu, entry) || !c.folder(*folder, entry)) {
    return;
  }
  entry.title = title->is_string() ? title->get<std::string>() : "";
  entry.tooltip = tooltip->is_string() ? tooltip->get<std::string>() : "";
  entry.menu_on_left_click = left->is_boolean() ? left->get<bool>() : true;
  entry.visible = visible->is_boolean() ? visible->get<bool>() : true;
  const bool named = id->is_string() && !id->get<std::string>().empty();
  if (named) {
    entry.id = id->get<std::string>();
    for (const ResourceId other : c.state.table.trays(c.owner.window)) {
      const TrayEntry* existing = c.state.table.find_tray(other, c.owner);
      if (existing != nullptr && existing->id == entry.id) {
        c.fail("a tray icon with id " + entry.id + " exists already");
        return;
      }
    }
  }
  const TrayIcon shown = to_icon(c.state.table, c.owner, entry);
  const ResourceId rid = c.state.table.add(c.owner, std::move(entry));
  TrayEntry& made = *c.state.table.find_tray(rid, c.owner);
  if (!named) {
    made.id = std::to_string(rid);
  }
  hook_input(c.app, *c.host);
  // The tray answers later; by then the document may be gone and its icon with it.
  c.host->add(rid, shown,
              [&app = c.app, &backend = c.backend, owner = c.owner, rid, responder = c.call.responder](auto added) {
                PageResources& state = app.page_resources();
                TrayEntry* kept = state.table.find_tray(rid, owner);
                if (!added) {
                  if (kept != nullptr) {
                    state.table.close(rid, owner);
                  }
                  responder.reject(added.error());
                  return;
                }
                if (kept == nullptr) {
                  if (auto host = backend.tray_host()) {
                    host->remove(rid);
                  }
                  responder.reject("the tray icon was removed before the tray showed it");
                  return;
                }
                kept->shown = true;
                responder.resolve(rid);
              });
}

std::optional<ResourceId> find_by_id(const Context& c, const std::string& id) {
  for (const ResourceId rid : c.state.table.trays(c.owner.window)) {
    const TrayEntry* entry = c.state.table.find_tray(rid, c.owner);
    if (entry != nullptr && entry->id == id) {
      return rid;
    }
  }
  return std::nullopt;
}

}  // namespace

bool serve_tray(App& app, Backend& backend, const Invocation& call, const Owner& owner) {
  const std::shared_ptr<TrayHost> host = backend.tray_host();
  const Context c{app, backend, host.get(), app.page_resources(), call, owner};
  const std::string_view cmd = call.command;
  if (cmd == "tray.new") {
    create(c);
    return true;
  }
  if (cmd == "tray.get_by_id" || cmd == "tray.remove_by_id") {
    const auto id = c.arg("id", is_text, "a string");
    if (!id) {
      return true;
    }
    const auto found = find_by_id(c, id->get<std::string>());
    if (cmd == "tray.get_by_id") {
      call.responder.resolve(found ? json(*found) : json(nullptr));
      return true;
    }
    if (found) {
      if (host) {
        host->remove(*found);
      }
      c.state.table.close(*found, owner);
    }
    call.responder.resolve(found.has_value());
    return true;
  }

  const std::pair<std::string_view, std::function<bool(TrayEntry&)>> setters[] = {
      {"tray.set_icon",
       [&](TrayEntry& e) {
         const auto v = c.arg("icon", is_icon, icon_expected);
         return v && c.picture("icon", *v, e);
       }},
      {"tray.set_icon_with_as_template",
       [&](TrayEntry& e) {
         const auto v = c.arg("icon", is_icon, icon_expected);
         return v && c.arg("asTemplate", is_flag, "a boolean") && c.picture("icon", *v, e);
       }},
      // Template pictures are a macOS notion: accepted, nothing changes.
      {"tray.set_icon_as_template", [&](TrayEntry&) { return c.arg("asTemplate", is_flag, "a boolean").has_value(); }},
      {"tray.set_menu",
       [&](TrayEntry& e) {
         const auto v = c.arg("menu", is_rid_or_null, "a menu id or null");
         return v && c.menu(*v, e);
       }},
      {"tray.set_show_menu_on_left_click",
       [&](TrayEntry& e) {
         const auto v = c.arg("show", is_flag, "a boolean");
         return v && (e.menu_on_left_click = v->get<bool>(), true);
       }},
      {"tray.set_temp_dir_path",
       [&](TrayEntry& e) {
         const auto v = c.arg("path", is_text_or_null, "a string or null");
         return v && c.folder(*v, e);
       }},
      {"tray.set_title",
       [&](TrayEntry& e) {
         const auto v = c.arg("title", is_text_or_null, "a string or null");
         return v && (e.title = v->is_string() ? v->get<std::string>() : "", true);
       }},
      {"tray.set_tooltip",
       [&](TrayEntry& e) {
         const auto v = c.arg("tooltip", is_text_or_null, "a string or null");
         return v && (e.tooltip = v->is_string() ? v->get<std::string>() : "", true);
       }},
      {"tray.set_visible",
       [&](TrayEntry& e) {
         const auto v = c.arg("visible", is_flag, "a boolean");
         return v && (e.visible = v->get<bool>(), true);
       }},
  };
  for (const auto& [name, set] : setters) {
    if (cmd != name) {
      continue;
    }
    TrayEntry* entry = c.tray();
    if (entry == nullptr || !set(*entry)) {
      return true;
    }
    if (entry->shown && host) {
      host->update(call.args.at("rid").get<ResourceId>(), to_icon(c.state.table, owner, *entry));
    }
    call.responder.resolve(nullptr);
    return true;
  }
  return false;
}

void update_trays(PageResources& state, Backend& backend) {
  const auto host = backend.tray_host();
  if (!host) {
    return;
  }
  for (const ResourceId rid : state.table.trays()) {
    Owner owner;
    Resource* found = state.table.find_any(rid, &owner);
    const TrayEntry& entry = std::get<TrayEntry>(*found);
    if (entry.shown && entry.menu) {
      host->update(rid, to_icon(state.table, owner, entry));
    }
  }
}

void remove_trays(Backend& backend, const std::vector<ResourceId>& trays) {
  if (trays.empty()) {
    return;
  }
  if (const auto host = backend.tray_host()) {
    for (const ResourceId rid : trays) {
      host->remove(rid);
    }
  }
}

}  // namespace shellkit::operations
