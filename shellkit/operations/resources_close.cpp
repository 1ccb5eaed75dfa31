// resources.close: a page frees one of its menus, menu items, pictures or
// tray icons, which leaves the bars and trays it was shown in.

#include "shellkit/app/app.h"
#include "shellkit/app/page_resources.h"
#include "shellkit/operations/groups.h"

namespace shellkit::operations {

std::span<const Operation> resources_operations() {
  static const Operation table[] = {
      operation(
          "resources.close", "resources:default",
          [](const PageCall& call, ResourceId id) {
            const Owner owner = owner_of(call);
            PageResources& state = call.app.page_resources();
            if (state.table.find_tray(id, owner) != nullptr) {
              remove_trays(call.backend, {id});
            }
            if (!state.table.close(id, owner)) {
              call.reject("no resource with id " + std::to_string(id));
              return;
            }
            page_trays_changed(call.app);
            // A closed menu leaves the bars it was installed in.
            for (auto* slot : {&state.app_menu, &state.help_menu, &state.windows_menu}) {
              if (*slot == id) {
                slot->reset();
              }
            }
            std::erase_if(state.window_menus, [&](const auto& pair) {
              if (pair.second == id) {
                (void)call.app.on_backend_window(pair.first,
                                                 [](BackendWindow& w) { return w.set_window_menu(std::nullopt); });
                return true;
              }
              return false;
            });
            // Where a closed menu entry or picture was shown is gone with it.
            state.rebuild_all = true;
            rebuild_when_idle(call.app, call.backend, state);
            call.responder().resolve(nullptr);
          },
          arguments::unsigned_integer("rid", "a resource id")),
  };
  return table;
}

}  // namespace shellkit::operations
