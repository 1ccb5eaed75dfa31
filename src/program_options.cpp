/*
 * Reads the command line in two independent passes: one answers help and version questions and
 * yields an exit status, the other collects how the start should show itself. Arguments neither
 * pass knows are ignored here.
 */
#include "src/program_options.h"

#include <string_view>

#include "kestrune/deployment_config.h"

namespace kestrune {

namespace {

// Printed as it stands. It spells out --hidden itself, so a change to hidden_option must be
// repeated here.
constexpr std::string_view usage =
    "Usage: kestrune-desktop [varnholt-url...]\n"
    "\n"
    "Opens the Kestrune web app in its own windows. Only one copy runs per user:\n"
    "a second start brings the running window back and hands the varnholt: links\n"
    "over. Closing the window keeps Kestrune running (notifications still arrive);\n"
    "Quit in the menu (Ctrl+Q) ends it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --hidden   start in the tray without showing the window (how the\n"
    "                 login start runs it); a later start, the tray icon or a\n"
    "                 notification click shows it\n"
    "\n"
    "Start at Login in the tray icon's menu writes or removes\n"
    "~/.config/autostart/com.kestrune.desktop.desktop (under $XDG_CONFIG_HOME\n"
    "when set); nothing turns it on by itself.\n";

}  // namespace

std::optional<int> answer_program_options(std::span<const char* const> args, std::ostream& out) {
  for (const char* arg : args) {
    // A null entry becomes an empty option, which matches nothing.
    const std::string_view option = arg != nullptr ? arg : "";
    if (option == "--help" || option == "-h") {
      out << usage << std::flush;
      // The first match wins: "--version --help" prints only the version.
      return 0;
    }
    if (option == "--version") {
      out << "Kestrune " << config::version << '\n' << std::flush;
      return 0;
    }
  }
  return std::nullopt;
}

StartOptions start_options(std::span<const char* const> args) {
  StartOptions options;
  for (const char* arg : args) {
    // Compared as string_view, since comparing the bare pointers would test addresses, not text.
    if (arg != nullptr && std::string_view(arg) == hidden_option) {
      options.hidden = true;
    }
  }
  return options;
}

}  // namespace kestrune
