#pragma once
// The application menu as data: built by the shell, installed by a backend.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shellkit/image/image.h"

namespace shellkit {

// Platform items that act by themselves; their activations never reach the
// menu-event handler.
enum class PredefinedItem { about, hide, quit, undo, redo, cut, copy, paste, select_all, minimize };

struct AboutData {
  std::string name;
  std::string version;
  friend bool operator==(const AboutData&, const AboutData&) = default;
};

// A key combination in the portable notation "CmdOrCtrl+Shift+W", "CmdOrCtrl+Plus".
struct Accelerator {
  bool primary = false;  // Command on macOS, Control elsewhere
  bool shift = false;
  bool alt = false;
  std::string key;   // "T", ",", "Plus", "Minus", "0"
  std::string text;  // the notation it was parsed from
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses the portable notation; an unknown modifier or an empty key is an error.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

struct MenuItem {
  // check: a text item with a check mark that the backend flips before it
  // reports the activation.
  enum class Kind { text, separator, predefined, submenu, check };

  Kind kind = Kind::text;
  std::string id;     // text and check items only
  std::string label;  // text, predefined and submenu
  // The byte offset in label of the character that, with Alt, chooses the
  // item (its access key), where the platform underlines such keys.
  std::optional<std::size_t> mnemonic;
  bool enabled = true;
  bool checked = false;                    // check items only
  std::optional<Accelerator> accelerator;  // text and check items only
  std::optional<RgbaImage> icon;           // text and check items only
  PredefinedItem predefined = PredefinedItem::about;
  std::optional<AboutData> about;  // predefined about only
  std::vector<MenuItem> children;  // submenus only

  static std::expected<MenuItem, std::string> text_item(std::string id, std::string label, bool enabled,
                                                        std::optional<std::string_view> accelerator);
  static MenuItem separator();
  static MenuItem predefined_item(PredefinedItem which, std::string label,
                                  std::optional<AboutData> about = std::nullopt);
  static MenuItem submenu(std::string title, std::vector<MenuItem> children);
};

// A label with its access key marked: "_" before the key's character, "__"
// for an underscore. Returns the plain label and the key's byte offset in it.
struct MarkedLabel {
  std::string label;
  std::optional<std::size_t> mnemonic;
  friend bool operator==(const MarkedLabel&, const MarkedLabel&) = default;
};
MarkedLabel split_mnemonic(std::string_view marked);

// The first text or check item, at any depth, that matches; null for none.
MenuItem* find_menu_item(std::vector<MenuItem>& items, const std::function<bool(const MenuItem&)>& matches);

struct Menu {
  std::vector<MenuItem> submenus;  // top level, in order (a menu bar may also hold plain items)
};

}  // namespace shellkit
