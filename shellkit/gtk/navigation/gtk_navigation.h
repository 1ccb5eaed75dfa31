#pragma once
// What the engine's navigation guard (web_extension/) and the window say to
// each other. When the hook and the rule are asked about a top-frame load:
// shellkit/navigation/top_frame_loads.h.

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

}  // namespace shellkit::gtk
