#pragma once
// A tray icon's menu as the desktop's tray reads it: com.canonical.dbusmenu
// (dbusmenu.xml), version 3. Labels, enabled and checked states,
// separators, submenus, shortcuts and item pictures; Event "clicked" on an
// item flips a check mark and reports the item's id; a predefined item
// (quit, hide, about, the editing commands) is handed on to do what it does
// in the menu bar. Every change is a new layout revision (LayoutUpdated).
//
// The menu serves no object itself: the icon registers it and hands it the
// calls and the property reads. UI thread only.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/menu/menu_model.h"

namespace shellkit::gtk {

class TrayMenu {
 public:
  struct Handlers {
    // A text or check item was chosen (a check item's mark flipped first).
    std::function<void(const std::string& item_id)> chosen;
    // A predefined item was chosen. The icon may be gone when it returns.
    std::function<void(const MenuItem&)> predefined;
    // Emits one of the menu's signals (parameters floating, or null).
    std::function<void(const char* signal, GVariant* parameters)> emit;
  };

  explicit TrayMenu(Handlers handlers) : m_handlers(std::move(handlers)) {}

  // Shows menu (none: an empty root) as a new layout revision.
  void show(std::optional<Menu> menu);

  // The value of one of the interface's properties (floating); null for an
  // unknown one.
  GVariant* property(std::string_view name) const;

  // Answers one method call of the interface.
  void call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation);

 private:
  // The menu's items numbered as dbusmenu sees them: 0 is the root.
  struct Node {
    MenuItem* item = nullptr;  // null for the root
    std::vector<int> children;
  };

  void renumber();
  bool known(int id) const { return id >= 0 && std::size_t(id) < m_nodes.size(); }
  GVariant* layout(int id, int depth) const;
  GVariant* group_properties(GVariant* ids) const;
  // A click on item id; false for an id it does not know.
  bool clicked(int id);

  Handlers m_handlers;
  std::optional<Menu> m_menu;  // the nodes point into it
  std::vector<Node> m_nodes;
  guint32 m_revision = 1;
};

}  // namespace shellkit::gtk
