#pragma once
// The command line's own questions: --help and --version are answered on
// standard output before anything else starts (no display is opened and a
// running copy is not reached), so they work from a terminal without a
// desktop session, in scripts and in packaging checks.

#include <optional>
#include <ostream>
#include <span>

namespace kestrune {

// When `args` (without the program name) hold --help, -h or --version, writes
// the answer to `out` and returns the exit status (0); otherwise nullopt and
// nothing is written.
std::optional<int> answer_program_options(std::span<const char* const> args, std::ostream& out);

// How this start shows itself.
struct StartOptions {
  // --hidden: main is made and its page loads, but no window shows until a
  // later launch, the tray icon or a notification click brings it back (the
  // autostart entry starts the shell so at login).
  bool hidden = false;
};

inline constexpr char hidden_option[] = "--hidden";

// The start options among args (without the program name).
StartOptions start_options(std::span<const char* const> args);

}  // namespace kestrune
