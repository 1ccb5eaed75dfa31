/*
 * Turns a portable menu description into a GMenu model whose items name application actions.
 * Building walks the item tree, with append_items and make_item calling each other for nested
 * submenus, and keeps an Action for each item that is neither a separator nor a submenu. The model
 * alone does nothing: its items answer only while install has put the actions into the application
 * under the same names. A chosen item comes back through on_action, which hands the stored copy of
 * the item to the activation callback.
 */
#include "shellkit/gtk/window/gtk_menu.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "shellkit/gtk/gtk_guard.h"

namespace shellkit::gtk {

namespace {

// Menus show icons at 16 pixels; twice that serves a doubled screen scale.
constexpr std::uint32_t max_icon_side = 32;

struct KeyName {
  std::string_view portable;
  std::string_view gtk;
};

// Looked up by exact, case-sensitive name. The array size must match the number of rows: a spare
// slot would hold two empty names and so match an empty key.
constexpr std::array<KeyName, 36> key_names{{
    {"Plus", "plus"},     {"Minus", "minus"},    {"Space", "space"},
    {"Enter", "Return"},  {"Return", "Return"},  {"Tab", "Tab"},
    {"Escape", "Escape"}, {"Esc", "Escape"},     {"Backspace", "BackSpace"},
    {"Delete", "Delete"}, {"Insert", "Insert"},  {"Home", "Home"},
    {"End", "End"},       {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},
    {"Up", "Up"},         {"Down", "Down"},      {"Left", "Left"},
    {"Right", "Right"},   {",", "comma"},        {".", "period"},
    {"/", "slash"},       {";", "semicolon"},    {"'", "apostrophe"},
    {"[", "bracketleft"}, {"]", "bracketright"}, {"\\", "backslash"},
    {"-", "minus"},       {"=", "equal"},        {"`", "grave"},
    {"+", "plus"},        {"*", "asterisk"},     {"Comma", "comma"},
    {"Period", "period"}, {"Equal", "equal"},    {"Slash", "slash"},
}};

// Tries the table first, then a single letter or digit, then the function keys. Letters come out
// in lower case, so "S" and "s" both give "s"; Shift is added only through the accelerator's own
// flag. A lone "F" is caught as a letter before the function key test.
std::optional<std::string> gtk_key(std::string_view key) {
  for (const KeyName& name : key_names) {
    if (name.portable == key) {
      return std::string(name.gtk);
    }
  }
  // The cast matters: isalnum and tolower are undefined for negative char values, which bytes
  // outside ASCII can be.
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  }
  // F1 to F24
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' &&
      key.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
    // One or two digits are certain here, so stoi can neither throw nor overflow.
    const int number = std::stoi(std::string(key.substr(1)));
    if (number >= 1 && number <= 24) {
      return std::string(key);
    }
  }
  return std::nullopt;
}

// Labels go through GTK's mnemonic parsing: an underscore of the text stays
// an underscore, and one goes before the item's access key.
std::string menu_label(std::string_view label, std::optional<std::size_t> mnemonic) {
  // For example "Save_as" with mnemonic 0 becomes "_Save__as". The mnemonic is a byte index into
  // the unescaped label; without one, or with one past the end, no access key is marked.
  std::string escaped;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (mnemonic == i) {
      escaped += '_';
    }
    escaped += label[i];
    if (label[i] == '_') {
      escaped += '_';
    }
  }
  return escaped;
}

// The usual desktop shortcuts of the predefined items. Editing keys are only
// shown: the web view handles them itself, and the page's own key handlers
// keep seeing them.
struct PredefinedKeys {
  // A bound key is registered with the application at install and triggers the item; a shown one
  // only becomes the text beside the label.
  const char* bound = nullptr;
  const char* shown = nullptr;
};

PredefinedKeys predefined_keys(PredefinedItem item) {
  switch (item) {
    case PredefinedItem::quit: return {"<Primary>q", nullptr};
    case PredefinedItem::hide: return {"<Primary>h", nullptr};
    case PredefinedItem::minimize: return {"<Primary>m", nullptr};
    case PredefinedItem::undo: return {nullptr, "<Primary>z"};
    case PredefinedItem::redo: return {nullptr, "<Primary><Shift>z"};
    case PredefinedItem::cut: return {nullptr, "<Primary>x"};
    case PredefinedItem::copy: return {nullptr, "<Primary>c"};
    case PredefinedItem::paste: return {nullptr, "<Primary>v"};
    case PredefinedItem::select_all: return {nullptr, "<Primary>a"};
    case PredefinedItem::about: break;
  }
  return {};
}

}  // namespace

// The shared_ptr copy on the heap ties the pixels' lifetime to the GBytes, whose free function
// deletes it when the last reference goes.
GObjectPtr<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  // The pixbuf reads the picture's own bytes, which it keeps alive.
  auto* kept = new std::shared_ptr<const std::vector<std::uint8_t>>(image.rgba.share());
  GBytes* bytes = g_bytes_new_with_free_func(
      image.rgba.data(), image.rgba.size(),
      [](gpointer held) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(held); }, kept);
  // Four bytes per pixel with no padding between rows, hence a row stride of width * 4.
  GObjectPtr<GdkPixbuf> pixels =
      adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                      static_cast<int>(image.height), static_cast<int>(image.width) * 4));
  // The pixbuf holds its own reference to the bytes, so ours is dropped.
  g_bytes_unref(bytes);
  return pixels;
}

// The modifiers are put before each key name, so primary with "Plus" gives "<Primary>plus",
// "<Primary>equal" and "<Primary>KP_Add", while "Minus" gains only the keypad key.
std::expected<std::vector<std::string>, std::string> gtk_accelerators(const Accelerator& accelerator) {
  const std::optional<std::string> key = gtk_key(accelerator.key);
  if (!key) {
    return std::unexpected("no GTK key for accelerator: " + accelerator.text);
  }
  std::string modifiers;
  if (accelerator.primary) {
    modifiers += "<Primary>";
  }
  if (accelerator.shift) {
    modifiers += "<Shift>";
  }
  if (accelerator.alt) {
    modifiers += "<Alt>";
  }
  std::vector<std::string> accelerators{modifiers + *key};
  if (*key == "plus") {
    accelerators.push_back(modifiers + "equal");
    accelerators.push_back(modifiers + "KP_Add");
  } else if (*key == "minus") {
    accelerators.push_back(modifiers + "KP_Subtract");
  }
  // GTK reports a string it can't parse by a zero keyval. One bad string fails the whole
  // accelerator, so a menu is never built with a shortcut that would silently not work.
  for (const std::string& text : accelerators) {
    guint keyval = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(text.c_str(), &keyval, &mods);
    if (keyval == 0) {
      return std::unexpected("GTK does not accept accelerator " + text + " for " + accelerator.text);
    }
  }
  return accelerators;
}

MenuBar::MenuBar(Activation on_activate) : m_on_activate(std::move(on_activate)), m_model(adopt(g_menu_new())) {}

// The application holds its own references to installed actions, so they and their shortcuts would
// otherwise stay behind after the bar.
MenuBar::~MenuBar() { uninstall(); }

// On an error the half-built bar is simply destroyed; nothing was installed, so its uninstall
// returns at once.
std::expected<std::unique_ptr<MenuBar>, std::string> MenuBar::build(const Menu& menu, Activation on_activate) {
  std::unique_ptr<MenuBar> bar(new MenuBar(std::move(on_activate)));
  if (auto built = bar->append_items(bar->m_model.get(), menu.submenus); !built) {
    return std::unexpected(built.error());
  }
  return bar;
}

std::expected<void, std::string> MenuBar::append_items(GMenu* target, const std::vector<MenuItem>& items) {
  // Separators split a menu into GMenu sections.
  GObjectPtr<GMenu> section = adopt(g_menu_new());
  // Empty sections are never appended, so leading, trailing or doubled separators leave no trace:
  // A, separator, separator, B gives the two sections [A] and [B]. A fresh section is needed after
  // each append because the model now refers to the old one.
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0) {
      g_menu_append_section(target, nullptr, G_MENU_MODEL(section.get()));
      section = adopt(g_menu_new());
    }
  };
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::separator) {
      flush();
      continue;
    }
    auto made = make_item(item);
    if (!made) {
      return std::unexpected(made.error());
    }
    // make_item hands over a reference of its own. The GMenu copies the item's attributes, so the
    // entry can go at the end of the loop body.
    GObjectPtr<GMenuItem> entry = adopt(*made);
    g_menu_append_item(section.get(), entry.get());
  }
  flush();
  return {};
}

// Returns a new reference that the caller must adopt. A submenu returns early and gets no action;
// its children do, through append_items.
std::expected<GMenuItem*, std::string> MenuBar::make_item(const MenuItem& item) {
  const std::string label = menu_label(item.label, item.mnemonic);
  if (item.kind == MenuItem::Kind::submenu) {
    GObjectPtr<GMenu> submenu = adopt(g_menu_new());
    if (auto built = append_items(submenu.get(), item.children); !built) {
      return std::unexpected(built.error());
    }
    return g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(submenu.get()));
  }

  // Several bars and pop-ups may be installed at once: every action of the
  // process has its own name.
  static std::uint64_t next_action = 0;
  // On the heap because the signal handler keeps the Action's address, which must not change as
  // m_actions grows.
  auto action = std::make_unique<Action>();
  action->owner = this;
  action->item = item;
  action->name = "shellkit-menu-" + std::to_string(next_action++);
  const char* shown_accelerator = nullptr;
  const bool own_item = item.kind == MenuItem::Kind::text || item.kind == MenuItem::Kind::check;
  if (own_item) {
    if (item.accelerator) {
      auto accelerators = gtk_accelerators(*item.accelerator);
      if (!accelerators) {
        return std::unexpected(accelerators.error());
      }
      action->accelerators = std::move(*accelerators);
    }
  } else {
    const PredefinedKeys keys = predefined_keys(item.predefined);
    if (keys.bound != nullptr) {
      action->accelerators.emplace_back(keys.bound);
    }
    shown_accelerator = keys.shown;
  }
  // A boolean state makes the item a check item in the menu.
  action->action =
      adopt(item.kind == MenuItem::Kind::check
                ? g_simple_action_new_stateful(action->name.c_str(), nullptr, g_variant_new_boolean(item.checked))
                : g_simple_action_new(action->name.c_str(), nullptr));
  // Predefined items are enabled whatever their enabled flag says; only text and check items
  // follow it.
  g_simple_action_set_enabled(action->action.get(), !own_item || item.enabled);
  action->activation = SignalConnection(action->action.get(), "activate", G_CALLBACK(on_action), action.get());

  const std::string detailed = "app." + action->name;
  GMenuItem* entry = g_menu_item_new(label.c_str(), detailed.c_str());
  if (shown_accelerator != nullptr) {
    g_menu_item_set_attribute(entry, "accel", "s", shown_accelerator);
  }
  if (item.icon && !item.icon->rgba.empty()) {
    // The bytes' address can serve as the key because the item copy in the Action keeps the
    // picture alive, so the address is not reused while the bar exists.
    GObjectPtr<GdkPixbuf>& icon = m_icons[item.icon->rgba.data()];
    if (!icon) {
      // Scaled once here: GTK would scale the whole picture again for every item showing it.
      GObjectPtr<GdkPixbuf> pixels = pixbuf_from_rgba(*item.icon);
      // Pictures are shrunk, never enlarged: 64x48 gives scale 0.5 and 32x24, while 16x16 stays as
      // it is. The floor of 1 keeps thin pictures valid: 128x2 at 0.25 would otherwise get height
      // 0.
      const double scale =
          std::min(1.0, static_cast<double>(max_icon_side) / std::max(item.icon->width, item.icon->height));
      const int width = std::max(1, static_cast<int>(item.icon->width * scale));
      const int height = std::max(1, static_cast<int>(item.icon->height * scale));
      icon = scale < 1.0 ? adopt(gdk_pixbuf_scale_simple(pixels.get(), width, height, GDK_INTERP_BILINEAR))
                         : std::move(pixels);
    }
    // If GDK made no pixbuf the item just goes without an icon, and the null entry is tried again
    // for the next item with that picture.
    if (icon) {
      g_menu_item_set_icon(entry, G_ICON(icon.get()));
    }
  }
  // Stored last, so an item that failed above leaves no action behind.
  m_actions.push_back(std::move(action));
  return entry;
}

void MenuBar::install(GtkApplication* app) {
  m_app = retain(app);
  for (const auto& action : m_actions) {
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action->action.get()));
    if (!action->accelerators.empty()) {
      std::vector<const char*> accelerators;
      for (const std::string& text : action->accelerators) {
        accelerators.push_back(text.c_str());
      }
      // GTK takes a null-terminated array; the pointers borrow from the action's strings for the
      // call only.
      accelerators.push_back(nullptr);
      const std::string detailed = "app." + action->name;
      gtk_application_set_accels_for_action(app, detailed.c_str(), accelerators.data());
    }
  }
}

// Does nothing unless installed, so the destructor may follow an explicit call. Passing an empty
// list is how GTK clears an action's shortcuts.
void MenuBar::uninstall() {
  if (!m_app) {
    return;
  }
  const char* none[] = {nullptr};
  for (const auto& action : m_actions) {
    const std::string detailed = "app." + action->name;
    gtk_application_set_accels_for_action(m_app.get(), detailed.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(m_app.get()), action->name.c_str());
  }
  m_app.reset();
}

// GSimpleAction toggles a boolean state by itself only when no activate handler is connected, so
// the check is flipped here. State and stored item change before the callback, which therefore
// sees the new value.
void MenuBar::on_action(GSimpleAction* simple, GVariant*, gpointer data) {
  auto* action = static_cast<Action*>(data);
  if (action->item.kind == MenuItem::Kind::check) {
    GVariant* state = g_action_get_state(G_ACTION(simple));
    const bool checked = g_variant_get_boolean(state) != FALSE;
    g_variant_unref(state);
    g_simple_action_set_state(simple, g_variant_new_boolean(!checked));
    action->item.checked = !checked;
  }
  guarded("menu item", [&] { action->owner->m_on_activate(action->item); });
}

}  // namespace shellkit::gtk
