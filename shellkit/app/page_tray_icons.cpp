// The tray icons pages made, as the desktop's tray shows them.

#include "shellkit/app/page_resources.h"

namespace shellkit {

// Builds a snapshot: the strings and the picture are copied and the menu is expanded at this
// moment. A later change to the entry or its menu shows only once an icon is built again and
// handed to the tray host, as update_trays does.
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

void update_trays(PageResources& state, Backend& backend, const std::function<bool(ResourceId)>& shows) {
  const auto host = backend.tray_host();
  if (!host) {
    return;
  }
  // The ids come from this same table just before, so find_any has a record for each and the
  // variant holds a TrayEntry.
  for (const ResourceId rid : state.table.trays()) {
    Owner owner;
    Resource* found = state.table.find_any(rid, &owner);
    const TrayEntry& entry = std::get<TrayEntry>(*found);
    // The order matters: entry.menu is tested before it is dereferenced for shows, and an empty
    // shows lets every shown icon with a menu through.
    if (entry.shown && entry.menu && (!shows || shows(*entry.menu))) {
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

}  // namespace shellkit
