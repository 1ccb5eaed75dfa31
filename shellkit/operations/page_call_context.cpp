/*
 * Turns a page call into the owner its resources are filed under, and asks that owner's budget for
 * more text.
 */
#include "shellkit/operations/page_call_context.h"

#include "shellkit/app/document_budget.h"

namespace shellkit::operations {

Owner owner_of(const PageCall& call) { return Owner{call.call.window.id(), std::string(call.document)}; }

std::expected<void, std::string> room_for_texts(const PageCall& call, std::size_t more, std::size_t longest) {
  // The longest text is judged alone first, so an oversized one is refused however much room is
  // left.
  if (longest > max_text_bytes) {
    return std::unexpected(std::string(one_text_refusal));
  }
  const WindowId window = call.call.window.id();
  return call.app.page_resources().table.room_for(owner_of(call), Holding::text_bytes, more,
                                                  call.app.event_bus().page_listener_bytes(window));
}

}  // namespace shellkit::operations
