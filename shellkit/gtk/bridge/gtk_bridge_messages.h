#pragma once
// What the bridge's two halves, the window's relay (gtk_page_relay.h) and
// the web engine's extension (web_extension/page_bridge.cpp), say to each
// other. Envelopes travel as the engine's user messages, a string each, so
// the window's process never runs or holds a script value of the bridge.

namespace shellkit::gtk::bridge_messages {

// The isolated script world of the relay. The extension makes it by this
// name when its process starts, before any page names it, so the world the
// window's scripts run in is the extension's.
inline constexpr const char* world_name = "shellkit-bridge";

// The native function the extension gives that world in the top frame only:
// it sends its string argument to the window as a page_message.
inline constexpr const char* sender_name = "__shellkitBridgeSend";

// The relay's function, in that world, that takes one envelope from native code.
inline constexpr const char* deliver_name = "__shellkitBridgeDeliver";

// Page to window: the relay's message text (document header, line break, envelope).
inline constexpr const char* page_message = "shellkit-bridge-page-message";

// Window to page: one envelope's text, for the relay of the current top-frame document.
inline constexpr const char* envelope_message = "shellkit-bridge-envelope";

}  // namespace shellkit::gtk::bridge_messages
