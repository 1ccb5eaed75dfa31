#pragma once
// The page API script (bridge_page.js, compiled in by shellkit_embed()): the
// one global through which a page calls operations, emits and listens
// (bridge_protocol.h gives the envelopes, and the placeholder that the
// application's page API name fills in before the script runs). A backend
// runs it in the page's world at the start of every top-frame document,
// with a relay of its own that carries envelopes between the page and the
// native side. They meet on a private line, an element in no document, that
// the script offers with a cancelable "shellkit-bridge-connect" FocusEvent
// on the document (the line its relatedTarget); the relay takes it by
// cancelling the event, and a relay that starts later announces itself with
// a "shellkit-bridge-relay" event on the document. The page's envelopes are
// then "shellkit-bridge-request" events on the line (the JSON text their
// detail), the native side's "shellkit-bridge-envelope" events. How the
// relay reaches the native side (an isolated script world, a message port)
// is the backend's.

#include <string_view>

namespace shellkit::bridge_scripts {

extern const std::string_view page_api;

}  // namespace shellkit::bridge_scripts
