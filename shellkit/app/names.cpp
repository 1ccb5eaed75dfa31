/*
 * Checks byte by byte against ASCII ranges, whatever the locale: "main-1" passes, while "a.b" or
 * an accented letter fails.
 */
#include "shellkit/app/names.h"

namespace shellkit {

bool is_name_text(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace shellkit
