/*
 * Turns a menu into the item tree that dbusmenu hosts read, and their click events back into
 * handler calls. show stores the menu and renumber walks it into m_nodes, where an item's index is
 * its id on the bus. call answers from those nodes: replies are built through node_properties, and
 * click events go to clicked. The nodes point into m_menu, so renumber must follow a new menu
 * before any call is answered. Until the first show there are no nodes, and even id 0 is unknown.
 */
#include "shellkit/gtk/desktop/gtk_tray_menu.h"

#include <utility>

#include "shellkit/gtk/desktop/gtk_tray_pictures.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

namespace {

// dbusmenu writes "_" before a label's access key and "__" for an underscore.
std::string menu_label(const MenuItem& item) {
  // The mnemonic is a byte index into the label. "Save_as" with mnemonic 0 becomes "_Save__as"; an
  // index past the end adds no marker.
  std::string label;
  for (std::size_t i = 0; i < item.label.size(); ++i) {
    if (item.mnemonic == i) {
      label += '_';
    }
    label += item.label[i] == '_' ? "__" : std::string(1, item.label[i]);
  }
  return label;
}

// The value is a list of key presses, each its modifiers and then the key. One press is written:
// primary and shift with "S" give [["Control", "Shift", "S"]].
GVariant* shortcut(const Accelerator& accelerator) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  if (accelerator.primary) {
    g_variant_builder_add(&keys, "s", "Control");
  }
  if (accelerator.alt) {
    g_variant_builder_add(&keys, "s", "Alt");
  }
  if (accelerator.shift) {
    g_variant_builder_add(&keys, "s", "Shift");
  }
  const std::string key = accelerator.key == "Plus" ? "plus" : accelerator.key == "Minus" ? "minus" : accelerator.key;
  g_variant_builder_add(&keys, "s", key.c_str());
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&all, g_variant_builder_end(&keys));
  return g_variant_builder_end(&all);
}

// Numbers depth first, a parent before its children; an id is the entry's index in numbered, where
// the caller has put the root at 0. File (Open, Recent (a)) and Edit become 1 to 5, with parents
// 0, 1, 1, 3 and 0. The pointers hold until the item vectors change.
void number(std::vector<MenuItem>& items, std::vector<std::pair<MenuItem*, int>>& numbered, int parent) {
  for (MenuItem& item : items) {
    const int id = int(numbered.size());
    numbered.emplace_back(&item, parent);
    if (item.kind == MenuItem::Kind::submenu) {
      number(item.children, numbered, id);
    }
  }
}

// Properties left out take the protocol's defaults, so "enabled" is sent just when it is false. A
// null item is the root, which has no label. The result is floating.
GVariant* node_properties(const MenuItem* node_item) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (node_item == nullptr) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  const MenuItem& item = *node_item;
  if (item.kind == MenuItem::Kind::separator) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(menu_label(item).c_str()));
  if (!item.enabled) {
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(FALSE));
  }
  if (item.kind == MenuItem::Kind::check) {
    g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(item.checked ? 1 : 0));
  }
  if (item.kind == MenuItem::Kind::submenu) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  }
  if (item.accelerator) {
    g_variant_builder_add(&props, "{sv}", "shortcut", shortcut(*item.accelerator));
  }
  if (item.icon) {
    // The PNG is encoded anew at each read. Empty bytes mean that failed, and the item goes out
    // without a picture.
    const auto png = png_bytes(*item.icon);
    if (!png.empty()) {
      g_variant_builder_add(&props, "{sv}", "icon-data",
                            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png.data(), png.size(), 1));
    }
  }
  return g_variant_builder_end(&props);
}

}  // namespace

void TrayMenu::show(std::optional<Menu> menu) {
  m_menu = std::move(menu);
  // The old nodes point at items the move has replaced, so they are rebuilt before the signal
  // brings hosts back to read. The 0 in the signal is the root: the whole tree is to be read
  // again.
  renumber();
  ++m_revision;
  m_handlers.emit("LayoutUpdated", g_variant_new("(ui)", m_revision, 0));
}

void TrayMenu::renumber() {
  // The root's parent is -1, which keeps it out of the child lists. Ids rise in menu order, so
  // each child list ends up in the order shown.
  std::vector<std::pair<MenuItem*, int>> numbered{{nullptr, -1}};
  if (m_menu) {
    number(m_menu->submenus, numbered, 0);
  }
  m_nodes.assign(numbered.size(), Node{});
  for (std::size_t id = 0; id < numbered.size(); ++id) {
    m_nodes[id].item = numbered[id].first;
    if (numbered[id].second >= 0) {
      m_nodes[std::size_t(numbered[id].second)].children.push_back(int(id));
    }
  }
}

// Depth 0 gives the node with an empty child list, 1 adds its children with empty lists of their
// own, and a negative depth goes all the way down. The id is not checked here: the caller must
// know it exists.
GVariant* TrayMenu::layout(int id, int depth) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    for (const int child : m_nodes[std::size_t(id)].children) {
      g_variant_builder_add(&children, "v", layout(child, depth < 0 ? -1 : depth - 1));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, node_properties(m_nodes[std::size_t(id)].item), &children);
}

GVariant* TrayMenu::property(std::string_view name) const {
  if (name == "Version") {
    return g_variant_new_uint32(3);
  }
  if (name == "TextDirection") {
    return g_variant_new_string("ltr");
  }
  if (name == "Status") {
    return g_variant_new_string("normal");
  }
  if (name == "IconThemePath") {
    return g_variant_new_strv(nullptr, 0);
  }
  return nullptr;
}

// True says the id names an item, not that a handler ran: separators, submenus and disabled text
// or check items return true too. Id 0 is refused because the root's item is null.
bool TrayMenu::clicked(int id) {
  if (id <= 0 || std::size_t(id) >= m_nodes.size()) {
    return false;
  }
  MenuItem* item = m_nodes[std::size_t(id)].item;
  if (item->kind == MenuItem::Kind::predefined) {
    const MenuItem chosen = *item;  // quitting or hiding may remove this icon
    m_handlers.predefined(chosen);
    return true;
  }
  if (!item->enabled || (item->kind != MenuItem::Kind::text && item->kind != MenuItem::Kind::check)) {
    return true;
  }
  if (item->kind == MenuItem::Kind::check) {
    // The mark changes in the stored menu itself, so a host that reads the layout again on the
    // signal sees the new state.
    item->checked = !item->checked;
    ++m_revision;
    m_handlers.emit("LayoutUpdated", g_variant_new("(ui)", m_revision, 0));
  }
  const std::string chosen = item->id;
  // The page may change the menu from here on: nothing of it is used after.
  m_handlers.chosen(chosen);
  return true;
}

GVariant* TrayMenu::group_properties(GVariant* ids) const {
  GVariantBuilder result;
  g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
  GVariantIter iter;
  g_variant_iter_init(&iter, ids);
  gint32 id = 0;
  // Records that an id was asked for, not that it was found: a list of unknown ids gives an empty
  // result, not the whole menu.
  bool any = false;
  while (g_variant_iter_next(&iter, "i", &id)) {
    any = true;
    if (id >= 0 && std::size_t(id) < m_nodes.size()) {
      g_variant_builder_add(&result, "(i@a{sv})", id, node_properties(m_nodes[std::size_t(id)].item));
    }
  }
  if (!any) {  // no ids: every item
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
      g_variant_builder_add(&result, "(i@a{sv})", gint32(i), node_properties(m_nodes[i].item));
    }
  }
  return g_variant_builder_end(&result);
}

void TrayMenu::call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
  if (method == "GetLayout") {
    gint32 parent = 0;
    gint32 depth = -1;
    g_variant_get_child(parameters, 0, "i", &parent);
    g_variant_get_child(parameters, 1, "i", &depth);
    if (!known(parent)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no item %d", parent);
      return;
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u@(ia{sv}av))", m_revision, layout(parent, depth)));
  } else if (method == "GetGroupProperties") {
    GVariantPtr ids(g_variant_get_child_value(parameters, 0));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", group_properties(ids.get())));
  } else if (method == "GetProperty") {
    gint32 id = 0;
    const gchar* name = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &name);
    GVariant* value = nullptr;
    if (known(id)) {
      GVariantPtr props(node_properties(m_nodes[std::size_t(id)].item));
      // node_properties returns a floating value; sinking it gives props a reference it can drop.
      // The value looked up has its own reference, released once the answer holds it.
      g_variant_ref_sink(props.get());
      value = g_variant_lookup_value(props.get(), name, nullptr);
    }
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s",
                                            name);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else if (method == "Event") {
    gint32 id = 0;
    const gchar* event = nullptr;
    g_variant_get_child(parameters, 0, "i", &id);
    g_variant_get_child(parameters, 1, "&s", &event);
    if (!known(id)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no item %d", id);
      return;
    }
    // The host is answered before the handlers run, since a handler may remove the icon. Events
    // other than "clicked" are accepted without effect.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (std::string_view(event) == "clicked") {
      clicked(id);
    }
  } else if (method == "EventGroup") {
    GVariantPtr events(g_variant_get_child_value(parameters, 0));
    // Clicks are gathered here and run after the answer. An unknown id goes into the error list
    // without stopping the rest: with three items, clicks on 1 and 99 click 1 and report 99.
    std::vector<gint32> clicks;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    GVariantIter iter;
    g_variant_iter_init(&iter, events.get());
    gint32 id = 0;
    const gchar* event = nullptr;
    GVariant* data = nullptr;
    guint32 timestamp = 0;
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, &data, &timestamp)) {
      if (!known(id)) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string_view(event) == "clicked") {
        clicks.push_back(id);
      }
      g_variant_unref(data);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const gint32 click : clicks) {
      clicked(click);
    }
  } else if (method == "AboutToShow") {
    // FALSE tells the host that it need not read the layout again first: changes are announced
    // with LayoutUpdated as they are made.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (method == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method");
  }
}

}  // namespace shellkit::gtk
