#pragma once
// When a window's navigation hook is asked about a navigation.
//
// WebKitGTK's navigation decisions do not say whether they are for the top
// frame or for a sub-frame. Loads do: a load of the web view is always the
// top frame's. So a navigation the engine answers with a load (the network
// schemes, data:, blob: and about:) is put to the hook when the top frame's
// load starts and again at each redirect; the requests themselves are held
// back, before they leave, by the engine's own guard (web_extension/),
// which applies the application's navigation rule to the top frame's
// document requests. Sub-frames are left to the page. Every other scheme
// (file:, the local origin, mailto:, tel:, other applications' schemes) is
// asked before it is attempted, in whatever frame: no web page has business
// loading those in any frame. The empty documents about:blank and
// about:srcdoc are allowed without asking: they bring nothing from anywhere.

#include <string_view>

namespace shellkit::gtk {

// The engine's guard's message to the window for each request of a
// top-frame document it sees (the first and each redirect), with the
// request's URI as a string: the load's target, before the web view's
// address shows it (for a load the page starts, the address moves only when
// the document commits).
inline constexpr const char* top_frame_request_message = "shellkit-top-frame-request";

// What the guard turns a refused request's address into: a scheme the engine
// does not know, which fails at once without anything leaving the machine.
// A load that fails on it was refused.
inline constexpr const char* refused_request_address = "shellkit-refused:";

enum class NavigationCheckpoint { at_load, before_request, not_asked };

NavigationCheckpoint navigation_checkpoint(std::string_view uri);

}  // namespace shellkit::gtk
