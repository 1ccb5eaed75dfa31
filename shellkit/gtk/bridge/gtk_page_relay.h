#pragma once
// The page relay of one web view: the relay and delivery between the
// isolated world and the core (see bridge_relay.js and the core's
// bridge/bridge_page.js).
//
// The native sender lives in an isolated script world that only the relay
// script of the top frame runs in: a sub-frame of any origin can neither send
// to the window nor receive from it. Messages travel as the engine's user
// messages through the web engine's extension (web_extension/page_bridge.cpp),
// so this process holds no script values of the bridge. The page reaches the relay
// through a private line handed over at document start: events on an element
// that is in no document and that only the page API and the relay hold.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/backend.h"
#include "shellkit/gtk/gtk_handles.h"

namespace shellkit::gtk {

// Adds a script that runs at the start of every top-frame document, in the
// page's world or in the named one; scripts of one world run in the order added.
void add_document_start_script(WebKitUserContentManager* manager, std::string_view source, const char* world = nullptr);

// Runs the body of a function in the named world of the view's current
// top-frame document, with one string argument under `name`; its result is
// dropped. Asynchronous: a document between loads does not run it.
void call_script_function(WebKitWebView* view, std::string_view body, const char* world, const char* name,
                          const char* value, GCancellable* cancellable);

class PageRelay {
 public:
  // Called on the UI thread for each message of the top frame's relay: the
  // document that sent it, and its envelope text, or nullopt for the
  // document's announcement of itself.
  using MessageHandler = std::function<void(const PageDocument& sender, std::optional<std::string_view> envelope)>;

  // Adds the relay script to the manager, in its own world. The page API
  // script (bridge_scripts::page_api) is the caller's to add, in the page's
  // world.
  PageRelay(WebKitUserContentManager* manager, MessageHandler on_message);
  PageRelay(const PageRelay&) = delete;
  PageRelay& operator=(const PageRelay&) = delete;

  // Hands one envelope to the page of the view's current top-frame document.
  // Asynchronous: a document that is going away may miss it.
  Status deliver(WebKitWebView* view, const std::string& message);

  // Takes a message the view received from its page, if it is the relay's
  // (then true, and the handler has it); any other is not.
  bool take_message(WebKitUserMessage* message);

 private:
  MessageHandler m_on_message;
};

}  // namespace shellkit::gtk
