// The windows' web views.

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/reply.h"
#include "shellkit/operations/target_window.h"

namespace shellkit::operations {

namespace {

// Shared by the whole table, so a page granted it may read labels and bounds; the developer tools
// toggle also depends on a setting.
constexpr std::string_view permission = "webview:default";

// Position and size are two views of one bounds query: answer picks its part of the rectangle. It
// is captured by value because the handler runs long after this builder has returned.
template <typename Answer>
Operation bounds(std::string_view name, Answer answer) {
  return operation(
      name, permission,
      [answer](const PageCall& c, const Window& target) {
        // A failed query rejects the call, so answer only ever sees a real rectangle.
        auto bounds = target.web_view_bounds();
        if (!bounds) {
          c.reject(bounds.error());
        } else {
          c.responder().resolve(answer(*bounds));
        }
      },
      target_window);
}

}  // namespace

std::span<const Operation> webview_operations() {
  // Built on the first call and kept for the process's life, which keeps the returned span valid.
  static const Operation table[] = {
      operation("webview.list", permission,
                [](const PageCall& c) {
                  // Starts as an explicit array so that an application without windows answers []
                  // and not null.
                  json labels = json::array();
                  for (const auto& w : c.app.windows()) {
                    labels.push_back(w.label());
                  }
                  c.responder().resolve(labels);
                }),
      bounds("webview.position",
             [](const Rect& r) {
               return to_json(Position{r.x, r.y});
             }),
      bounds("webview.size",
             [](const Rect& r) {
               return to_json(Size{r.width, r.height});
             }),
      operation(
          "webview.internal_toggle_devtools", permission,
          [](const PageCall& c, const Window& target) {
            // A released program has no developer tools unless asked for at
            // start: the call then does nothing.
            reply(c.responder(), c.app.settings().developer_tools ? target.toggle_developer_tools() : Status{});
          },
          target_window),
  };
  return table;
}

}  // namespace shellkit::operations
