/*
 * Reads the arguments in order and answers the first one it recognises, so "--version --help"
 * prints only the version; others, such as varnholt: links, are passed over.
 */
#include "src/program_options.h"

#include <string_view>

#include "kestrune/deployment_config.h"

namespace kestrune {

namespace {

constexpr std::string_view usage =
    "Usage: kestrune-desktop [varnholt-url...]\n"
    "\n"
    "Opens the Kestrune web app in its own windows. Only one copy runs per user:\n"
    "a second start brings the running window back and hands the varnholt: links\n"
    "over. Closing the window keeps Kestrune running (notifications still arrive);\n"
    "Quit in the menu (Ctrl+Q) ends it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

}  // namespace

std::optional<int> answer_program_options(std::span<const char* const> args, std::ostream& out) {
  for (const char* arg : args) {
    // A null entry is read as empty text, because building a string_view from a null pointer is
    // undefined.
    const std::string_view option = arg != nullptr ? arg : "";
    if (option == "--help" || option == "-h") {
      out << usage << std::flush;
      return 0;
    }
    if (option == "--version") {
      out << "Kestrune " << config::version << '\n' << std::flush;
      return 0;
    }
  }
  // Also reached when there are no arguments at all.
  return std::nullopt;
}

}  // namespace kestrune
