#pragma once
// The start-up trace: once a program starts it (at the top of main, when
// its environment switch asks for it), each phase from main to the page's
// readiness prints one line on standard error,
//
//   startup-trace <phase> <ms since the process started> ms monotonic <ms>
//
// the first time it is reached (later windows and loads print nothing). The
// first figure counts from the kernel's start time of the process (10 ms
// steps, so it includes the dynamic loader and the libraries' constructors);
// the second is the machine's monotonic clock (CLOCK_MONOTONIC), which a
// benchmark can subtract its own spawn time from. Not started, a mark is one
// load of a flag. Any thread.
#include <string_view>

namespace shellkit::startup_trace {

// Turns the trace on; before the first mark, else it stays off.
void start();

// Prints the phase's line, once per phase name.
void mark(std::string_view phase);

}  // namespace shellkit::startup_trace
