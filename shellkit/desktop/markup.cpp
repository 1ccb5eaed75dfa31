/*
 * Escapes text in a single pass over the input, so the ampersand of an entity just written is not
 * escaped again: "R&D" becomes "R&amp;D".
 */
#include "shellkit/desktop/markup.h"

namespace shellkit::desktop {

std::string escape_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '\'': escaped += "&#39;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace shellkit::desktop
