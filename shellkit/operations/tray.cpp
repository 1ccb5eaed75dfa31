// Tray icons a page puts in the desktop's tray: made with tray.new, found by
// the page's id, changed one property at a time and removed. The desktop's
// tray shows them (Backend::tray_host); a click on the icon reaches the page
// that made it as the event "shellkit://tray-event", a click on an item of
// its menu as the menu's "shellkit://menu-event".

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>
#include <optional>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/menu_meter.h"
#include "shellkit/operations/page_call_context.h"
#include "shellkit/operations/posix_path.h"
#include "shellkit/operations/reply.h"
#include "shellkit/services/app_tray.h"
#include "shellkit/support/private_folder.h"

namespace shellkit::operations {

namespace {

// Shared by the rejection in create, which adds that this program cannot reach a tray.
constexpr char no_tray[] = "the desktop has no tray";

// How many levels below the runtime or cache folder a tray's folder may lie.
constexpr std::size_t max_tray_folder_depth = 8;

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

std::string_view button_name(TrayClick::Button button) {
  switch (button) {
    case TrayClick::Button::left: return "left";
    case TrayClick::Button::middle: return "middle";
    case TrayClick::Button::right: return "right";
  }
  // Reached only by a value outside the enumerators; it then counts as a left click.
  return "left";
}

}  // namespace

// The tray's clicks reach the page that made the icon, and nobody once its
// document is gone.
void hook_tray_input(App& app, TrayHost& host) {
  PageResources& state = app.page_resources();
  if (state.tray_hooked) {
    return;
  }
  state.tray_hooked = true;
  host.on_input(
      [&app](TrayIconId id, const TrayClick& click) {
        if (id == app_tray_icon_id) {
          if (auto* own = app.service<services::AppTray>()) {
            own->clicked(click);
          }
          return;
        }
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
      [&app](TrayIconId id, const std::string& item) {
        if (id == app_tray_icon_id) {
          if (auto* own = app.service<services::AppTray>()) {
            own->chosen(item);
          }
          return;
        }
        app.page_resources().menu_item_chosen(app, item);
      });
}

namespace {

// The document has room for the picture in place of the icon's own.
bool fits(const Context& c, const RgbaImage& picture, const TrayEntry& entry) {
  const std::size_t replaced = entry.picture ? entry.picture->rgba.size() : 0;
  const std::size_t more = picture.rgba.size() > replaced ? picture.rgba.size() - replaced : 0;
  if (auto room = c.state.table.room_for(c.owner, Holding::picture_bytes, more); !room) {
    c.fail(room.error());
    return false;
  }
  return true;
}

// The icon's picture: a copy of an image of this document, the picture of
// a PNG, JPEG or ICO file's bytes, or none for null.
bool set_picture(const Context& c, const char* key, const nlohmann::json& value, TrayEntry& entry) {
  if (value.is_null()) {
    entry.picture.reset();
    return true;
  }
  if (value.is_array()) {
    const auto bytes = bytes_arg(c.args(), c.command(), key);
    if (!bytes) {
      c.fail(bytes.error());
      return false;
    }
    auto decoded = c.backend.decode_image(*bytes);
    if (!decoded) {
      c.fail(decoded.error());
      return false;
    }
    if (!fits(c, *decoded, entry)) {
      return false;
    }
    entry.picture = std::move(*decoded);
    return true;
  }
  const RgbaImage* image =
      value.is_number_unsigned() ? c.state.table.find_image(value.get<ResourceId>(), c.owner) : nullptr;
  if (image == nullptr) {
    c.fail("no image with id " + value.dump());
    return false;
  }
  if (!fits(c, *image, entry)) {
    return false;
  }
  entry.picture = *image;
  return true;
}

bool set_menu(const Context& c, const nlohmann::json& value, TrayEntry& entry) {
  if (value.is_null()) {
    entry.menu.reset();
    return true;
  }
  const MenuEntry* menu =
      value.is_number_unsigned() ? c.state.table.find_menu(value.get<ResourceId>(), c.owner) : nullptr;
  if (menu == nullptr || !menu->holds_items()) {
    c.fail("no menu with id " + value.dump());
    return false;
  }
  if (auto fits = check_menu(c.state.table, c.owner, value.get<ResourceId>()); !fits) {
    c.fail(fits.error());
    return false;
  }
  entry.menu = value.get<ResourceId>();
  return true;
}

// Only a folder of the shell's own (IconFolders); it is made there, owner-only,
// when missing, and nothing is made for a folder anywhere else.
bool set_folder(const Context& c, const nlohmann::json& value, TrayEntry& entry) {
  const IconFolders folders(c.app);
  if (value.is_null()) {
    entry.icon_folder = folders.standard();
    return true;
  }
  const std::string& text = value.get_ref<const std::string&>();
  if (text.size() >= PATH_MAX) {
    c.fail("the tray's folder path is longer than " + std::to_string(PATH_MAX - 1) + " bytes");
    return false;
  }
  const std::filesystem::path path = text;
  if (!path.is_absolute()) {
    c.fail("the tray's folder must be an absolute path");
    return false;
  }
  const std::filesystem::path normal = path.lexically_normal();
  const auto root = folders.root_of(normal);
  if (!root) {
    c.fail(folders.refusal());
    return false;
  }
  // Checked before anything is made: a page cannot grow a deep tree there.
  const auto below = normal.lexically_relative(*root);
  if (std::distance(below.begin(), below.end()) > static_cast<std::ptrdiff_t>(max_tray_folder_depth)) {
    c.fail("the tray's folder lies at most " + std::to_string(max_tray_folder_depth) +
           " levels below the shell's runtime or cache folder");
    return false;
  }
  if (const auto made = make_folder_under(*root, normal); !made) {
    c.fail("the tray's folder cannot be used: " + made.error());
    return false;
  }
  entry.icon_folder = normal;
  return true;
}

bool is_text_or_null(const nlohmann::json& v) { return v.is_string() || v.is_null(); }
bool is_flag(const nlohmann::json& v) { return v.is_boolean(); }
bool is_rid_or_null(const nlohmann::json& v) { return v.is_number_unsigned() || v.is_null(); }
bool is_icon(const nlohmann::json& v) { return v.is_number_unsigned() || v.is_array() || v.is_null(); }
constexpr char icon_expected[] = "an image id, an image file's bytes or null";

constexpr std::string_view permission = "tray:default";

template <typename Handler, typename... Decoders>
Operation tray_operation(std::string_view name, Handler handler, Decoders... decoders) {
  return operation_of<Context>(name, permission, std::move(handler), std::move(decoders)...);
}

// Decoders (operation.h): the desktop's tray is there, with room for one
// more icon of the calling document; a tray icon of the document, by its "rid".
arguments::Decoded<TrayHost*> find_reachable_tray(const Context& c) {
  const auto host = c.backend.tray_host();  // the backend keeps it
  if (host == nullptr) {
    return std::unexpected(std::string(no_tray) + " (this program cannot reach one)");
  }
  // Each icon is an object and a name on the session bus, and the desktop's
  // tray shows every one: a document keeps to a few.
  if (const auto room = c.state.table.room_for(c.owner, Holding::tray_icons, 1); !room) {
    return std::unexpected(room.error());
  }
  return host.get();
}

struct Tray {
  ResourceId id = 0;
  TrayEntry* entry = nullptr;
};

arguments::Decoded<Tray> find_tray(const Context& c) {
  const auto id = arguments::unsigned_integer("rid", "a resource id")(c.args(), c.command());
  if (!id) {
    return std::unexpected(id.error());
  }
  TrayEntry* found = c.state.table.find_tray(*id, c.owner);
  if (found == nullptr) {
    return std::unexpected("no tray icon with id " + std::to_string(*id));
  }
  return Tray{*id, found};
}

const auto reachable_tray =
    described(find_reachable_tray, {"", "the desktop's tray, with room for one more icon of the calling document",
                                    "`the desktop has no tray (this program cannot reach one)` without one"});
const auto tray_icon = described(
    find_tray,
    {"rid", "a tray icon's resource id", "required; `no tray icon with id <rid>` when the calling document has none"});

void create(const Context& c, TrayHost* host, const nlohmann::json& id, const nlohmann::json& icon,
            const nlohmann::json& menu, const nlohmann::json& title, const nlohmann::json& tooltip,
            const nlohmann::json& folder, const nlohmann::json& left, const nlohmann::json& visible,
            const nlohmann::json& /*as_template: a macOS notion*/) {
  TrayEntry entry;
  if (!c.room_for({&id, &title, &tooltip}) || !set_picture(c, "icon", icon, entry) || !set_menu(c, menu, entry) ||
      !set_folder(c, folder, entry)) {
    return;
  }
  entry.title = title.is_string() ? title.get<std::string>() : "";
  entry.tooltip = tooltip.is_string() ? tooltip.get<std::string>() : "";
  entry.menu_on_left_click = left.is_boolean() ? left.get<bool>() : true;
  entry.visible = visible.is_boolean() ? visible.get<bool>() : true;
  const bool named = id.is_string() && !id.get<std::string>().empty();
  if (named) {
    entry.id = id.get<std::string>();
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
  hook_tray_input(c.app, *host);
  // The tray answers later; by then the document may be gone and its icon with it.
  host->add(rid, shown,
            [&app = c.app, &backend = c.backend, owner = c.owner, rid, responder = c.responder()](auto added) {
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
                if (auto tray = backend.tray_host()) {
                  tray->remove(rid);
                }
                responder.reject("the tray icon was removed before the tray showed it");
                return;
              }
              kept->shown = true;
              page_trays_changed(app);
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

// One property of an icon: the tray shows the change.
template <typename Set, typename... Decoders>
Operation setter(std::string_view name, Set set, Decoders... decoders) {
  return tray_operation(
      name,
      [set](const Context& c, const Tray& t, const auto&... values) {
        if (!set(c, *t.entry, values...)) {
          return;
        }
        if (const auto host = c.backend.tray_host(); t.entry->shown && host) {
          host->update(t.id, to_icon(c.state.table, c.owner, *t.entry));
        }
        page_trays_changed(c.app);
        c.responder().resolve(nullptr);
      },
      tray_icon, std::move(decoders)...);
}

}  // namespace

std::span<const Operation> tray_operations() {
  using arguments::optional_value;
  using arguments::value;
  static const Operation table[] = {
      tray_operation(
          "tray.new", create, reachable_tray, optional_value("id", is_text_or_null, "a string"),
          optional_value("icon", is_icon, icon_expected), optional_value("menu", is_rid_or_null, "a menu id or null"),
          optional_value("title", is_text_or_null, "a string or null"),
          optional_value("tooltip", is_text_or_null, "a string or null"),
          optional_value("tempDirPath", is_text_or_null, "a string or null"),
          optional_value("showMenuOnLeftClick", is_flag, "a boolean"), optional_value("visible", is_flag, "a boolean"),
          optional_value("iconAsTemplate", is_flag, "a boolean")),
      tray_operation(
          "tray.get_by_id",
          [](const Context& c, const std::string& id) {
            const auto found = find_by_id(c, id);
            c.responder().resolve(found ? json(*found) : json(nullptr));
          },
          arguments::string("id")),
      tray_operation(
          "tray.remove_by_id",
          [](const Context& c, const std::string& id) {
            const auto found = find_by_id(c, id);
            if (found) {
              if (const auto host = c.backend.tray_host()) {
                host->remove(*found);
              }
              c.state.table.close(*found, c.owner);
              page_trays_changed(c.app);
            }
            c.responder().resolve(found.has_value());
          },
          arguments::string("id")),
      setter(
          "tray.set_icon",
          [](const Context& c, TrayEntry& e, const nlohmann::json& v) { return set_picture(c, "icon", v, e); },
          value("icon", is_icon, icon_expected)),
      setter(
          "tray.set_icon_with_as_template",
          [](const Context& c, TrayEntry& e, const nlohmann::json& v, const nlohmann::json&) {
            return set_picture(c, "icon", v, e);
          },
          value("icon", is_icon, icon_expected), value("asTemplate", is_flag, "a boolean")),
      // Template pictures are a macOS notion: accepted, nothing changes.
      setter(
          "tray.set_icon_as_template", [](const Context&, TrayEntry&, const nlohmann::json&) { return true; },
          value("asTemplate", is_flag, "a boolean")),
      setter(
          "tray.set_menu", [](const Context& c, TrayEntry& e, const nlohmann::json& v) { return set_menu(c, v, e); },
          value("menu", is_rid_or_null, "a menu id or null")),
      setter(
          "tray.set_show_menu_on_left_click",
          [](const Context&, TrayEntry& e, const nlohmann::json& v) {
            return (e.menu_on_left_click = v.get<bool>(), true);
          },
          value("show", is_flag, "a boolean")),
      setter(
          "tray.set_temp_dir_path",
          [](const Context& c, TrayEntry& e, const nlohmann::json& v) { return set_folder(c, v, e); },
          value("path", is_text_or_null, "a string or null")),
      setter(
          "tray.set_title",
          [](const Context& c, TrayEntry& e, const nlohmann::json& v) {
            return c.room_for({&v}, e.title.size()) && (e.title = v.is_string() ? v.get<std::string>() : "", true);
          },
          value("title", is_text_or_null, "a string or null")),
      setter(
          "tray.set_tooltip",
          [](const Context& c, TrayEntry& e, const nlohmann::json& v) {
            return c.room_for({&v}, e.tooltip.size()) && (e.tooltip = v.is_string() ? v.get<std::string>() : "", true);
          },
          value("tooltip", is_text_or_null, "a string or null")),
      setter(
          "tray.set_visible",
          [](const Context&, TrayEntry& e, const nlohmann::json& v) { return (e.visible = v.get<bool>(), true); },
          value("visible", is_flag, "a boolean")),
  };
  return table;
}

}  // namespace shellkit::operations
