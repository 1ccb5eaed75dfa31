/*
 * Keeps what is shown of the pages' menus and tray icons in step with the resource table when a
 * document goes, an item is chosen or the application sets its menu. Changes go into the shared
 * PageResources state first; refresh() then builds the bars from it.
 */
#include "shellkit/app/page_resources.h"

#include <charconv>

#include "shellkit/app/app.h"

namespace shellkit {

namespace {

using Kind = MenuEntry::Kind;
using json = nlohmann::ordered_json;  // as the operations answer (operations/reply.h)

}  // namespace

void PageResources::document_gone(App& app, Backend& backend, WindowId window) {
  PageResources& state = *this;
  if (state.table.count(window) == 0) {
    return;
  }
  const bool had_own_bar = state.window_menus.erase(window) > 0;
  // The trays must be removed while the table still lists them; free_window() then drops the
  // window's entries.
  remove_trays(backend, state.table.trays(window));
  state.table.free_window(window);
  page_trays_changed(app);
  for (auto* slot : {&state.app_menu, &state.help_menu, &state.windows_menu}) {
    // A slot whose id no longer has an owner pointed into the freed document; menus set by other
    // windows keep theirs.
    if (*slot && !owner_of(state.table, **slot)) {
      slot->reset();
    }
  }
  if (had_own_bar) {
    (void)app.on_backend_window(window, [](BackendWindow& w) { return w.set_window_menu(std::nullopt); });
  }
  (void)refresh(app, state, backend);
}

bool PageResources::menu_item_chosen(App& app, std::string_view native_id) {
  if (!native_id.starts_with(page_item_prefix)) {
    return false;
  }
  const std::string_view digits = native_id.substr(page_item_prefix.size());
  ResourceId id = 0;
  // The prefix alone makes it a page's item, so a missing or overflowing number is still answered
  // with true, and no event is sent.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), id).ec != std::errc{}) {
    return true;
  }
  PageResources& state = *this;
  Owner owner;
  Resource* found = state.table.find_any(id, &owner);
  auto* entry = found != nullptr ? std::get_if<MenuEntry>(found) : nullptr;
  auto window = app.get_window(owner.window);
  // The entry is null too when the id belongs to something other than a menu entry, such as a
  // tray.
  if (entry == nullptr || !window) {
    return true;  // an item of a document that is gone: nobody hears it
  }
  if (entry->kind == Kind::check) {
    entry->checked = !entry->checked;  // the backend flipped its mark already
  }
  // The page hears the id stored in its entry, not the prefixed number that the backend reported.
  app.emit_to(window->label(), "shellkit://menu-event", json{{"id", entry->id}});
  return true;
}

Status PageResources::set_app_menu(const App& app, Backend& backend, const Menu& menu) {
  PageResources& state = *this;
  // Stored even while a page's menu is showing: refresh() falls back to it once no page supplies
  // the application menu.
  state.default_menu = menu;
  if (state.app_menu || state.help_menu || state.windows_menu) {
    return refresh(app, state, backend);
  }
  return backend.set_menu(menu);
}

void page_trays_changed(App& app) {
  PageResources& state = app.page_resources();
  if (!state.on_trays_shown) {
    return;
  }
  std::size_t shown = 0;
  for (const ResourceId rid : state.table.trays()) {
    const Resource* found = state.table.find_any(rid, nullptr);
    const auto* entry = found != nullptr ? std::get_if<TrayEntry>(found) : nullptr;
    // Both flags must hold: of three trays, one of them not visible, two are reported.
    if (entry != nullptr && entry->shown && entry->visible) {
      ++shown;
    }
  }
  state.on_trays_shown(shown);
}

}  // namespace shellkit
