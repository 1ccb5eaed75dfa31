#pragma once
// A resource operation's view of the call (the menu, tray and picture
// groups): the application, its backend, what pages made (PageResources)
// and the calling document, which owns what the call makes or touches.

#include <algorithm>
#include <initializer_list>
#include <string>

#include "shellkit/app/app.h"
#include "shellkit/app/page_resources.h"
#include "shellkit/operations/groups.h"

namespace shellkit::operations {

struct Context {
  explicit Context(const PageCall& page_call)
      : app(page_call.app),
        backend(page_call.backend),
        state(page_call.app.page_resources()),
        call(page_call),
        owner(owner_of(page_call)) {}

  App& app;
  Backend& backend;
  PageResources& state;
  const PageCall& call;
  const Owner owner;

  void reject(std::string error) const { call.reject(std::move(error)); }
  void fail(std::string error) const { call.reject(std::move(error)); }
  const nlohmann::json& args() const { return call.args(); }
  std::string_view command() const { return call.command(); }
  const Responder& responder() const { return call.responder(); }

  // Whether the document has room for these texts (document_budget.h) in
  // place of `replaced` bytes; refuses the call when not.
  bool room_for(std::initializer_list<const nlohmann::json*> texts, std::size_t replaced = 0) const {
    std::size_t bytes = 0;
    std::size_t longest = 0;
    for (const auto* text : texts) {
      if (text->is_string()) {
        bytes += text->get_ref<const std::string&>().size();
        longest = std::max(longest, text->get_ref<const std::string&>().size());
      }
    }
    if (auto room = room_for_texts(call, bytes > replaced ? bytes - replaced : 0, longest); !room) {
      fail(room.error());
      return false;
    }
    return true;
  }
};

}  // namespace shellkit::operations
