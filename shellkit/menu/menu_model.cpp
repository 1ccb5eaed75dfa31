/*
 * Turns text notations into menu data and searches the resulting tree. Accelerator strings become
 * modifier flags and a key, and marked labels become plain text with the offset of their access
 * key. The factories fill in only the fields their kind of item uses and leave the rest at their
 * defaults. Problems in the input to text_item and parse_accelerator come back as error strings.
 */
#include "shellkit/menu/menu_model.h"

namespace shellkit {

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  Accelerator acc;
  acc.text = std::string(text);
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+');
    // A trailing "+" key is written "Plus", so every '+' separates.
    if (plus == std::string_view::npos) {
      break;
    }
    // Each part before a '+' must be a known modifier, and what follows the last '+' is the key.
    // "CmdOrCtrl+Shift+W" sets primary and shift and leaves "W"; "CmdOrCtrl++" fails, as its
    // second modifier is empty.
    const std::string_view modifier = rest.substr(0, plus);
    if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl" || modifier == "Cmd" || modifier == "Ctrl") {
      acc.primary = true;
    } else if (modifier == "Shift") {
      acc.shift = true;
    } else if (modifier == "Alt" || modifier == "Option") {
      acc.alt = true;
    } else {
      return std::unexpected("unknown accelerator modifier: " + std::string(modifier));
    }
    rest = rest.substr(plus + 1);
  }
  if (rest.empty()) {
    return std::unexpected("accelerator without a key: " + std::string(text));
  }
  acc.key = std::string(rest);
  return acc;
}

std::expected<MenuItem, std::string> MenuItem::text_item(std::string id, std::string label, bool enabled,
                                                         std::optional<std::string_view> accelerator) {
  if (id.empty()) {
    return std::unexpected("menu item without an identifier");
  }
  MenuItem item;
  item.kind = Kind::text;
  item.id = std::move(id);
  item.label = std::move(label);
  item.enabled = enabled;
  if (accelerator) {
    auto parsed = parse_accelerator(*accelerator);
    if (!parsed) {
      return std::unexpected(parsed.error());
    }
    item.accelerator = std::move(*parsed);
  }
  return item;
}

MenuItem* find_menu_item(std::vector<MenuItem>& items, const std::function<bool(const MenuItem&)>& matches) {
  for (MenuItem& item : items) {
    // Separators, submenus and predefined items are skipped even if they would match, though a
    // submenu's children are still searched. The pointer leads into the caller's own items, so it
    // lasts only until their vectors change.
    if ((item.kind == MenuItem::Kind::text || item.kind == MenuItem::Kind::check) && matches(item)) {
      return &item;
    }
    if (MenuItem* found = find_menu_item(item.children, matches)) {
      return found;
    }
  }
  return nullptr;
}

MarkedLabel split_mnemonic(std::string_view marked) {
  MarkedLabel out;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    // "_" at the very end is kept as a plain character. "Save __ _As" becomes "Save _ As" with
    // offset 7, counted in the plain label. Only the first mark sets the key; later marks are just
    // removed.
    if (marked[i] == '_' && i + 1 < marked.size()) {
      ++i;
      if (marked[i] != '_' && !out.mnemonic) {
        out.mnemonic = out.label.size();
      }
    }
    out.label += marked[i];
  }
  return out;
}

MenuItem MenuItem::separator() {
  MenuItem item;
  item.kind = Kind::separator;
  return item;
}

MenuItem MenuItem::predefined_item(PredefinedItem which, std::string label, std::optional<AboutData> about) {
  MenuItem item;
  item.kind = Kind::predefined;
  item.predefined = which;
  item.label = std::move(label);
  item.about = std::move(about);
  return item;
}

MenuItem MenuItem::submenu(std::string title, std::vector<MenuItem> children) {
  MenuItem item;
  item.kind = Kind::submenu;
  item.label = std::move(title);
  item.children = std::move(children);
  return item;
}

}  // namespace shellkit
