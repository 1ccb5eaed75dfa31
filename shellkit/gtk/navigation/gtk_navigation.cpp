/*
 * Sorts an address by its scheme alone to say when a navigation is put to the hook; nothing is
 * loaded or looked up.
 */
#include "shellkit/gtk/navigation/gtk_navigation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>


namespace shellkit::gtk {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  // The byte goes through unsigned char because std::tolower is undefined for negative values.
  std::ranges::transform(lowered, lowered.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

}  // namespace

NavigationCheckpoint navigation_checkpoint(std::string_view uri) {
  const std::string lowered = lower_ascii(uri);
  // Only the exact addresses match: "about:blank#x" goes on to the scheme list.
  if (lowered == "about:blank" || lowered == "about:srcdoc") {
    return NavigationCheckpoint::not_asked;
  }
  const auto colon = lowered.find(':');
  if (colon == std::string::npos) {
    return NavigationCheckpoint::before_request;
  }
  // A view into lowered, so "MAILTO:someone" is compared as "mailto".
  const std::string_view scheme = std::string_view(lowered).substr(0, colon);
  static constexpr std::array<std::string_view, 5> web = {"http", "https", "data", "blob", "about"};
  if (std::ranges::find(web, scheme) != web.end()) {
    return NavigationCheckpoint::at_load;
  }
  return NavigationCheckpoint::before_request;
}

}  // namespace shellkit::gtk
