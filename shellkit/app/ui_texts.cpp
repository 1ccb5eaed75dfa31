/*
 * Builds the sentences shown to the user by putting values into text templates;
 * permission_question picks the template for a kind and fill_text puts the origin in.
 */
#include "shellkit/app/ui_texts.h"

namespace shellkit {

std::string fill_text(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string filled;
  std::size_t from = 0;
  for (auto at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
    filled.append(text.substr(from, at - from));
    filled.append(value);
    // The search resumes after the placeholder in the template, so an inserted value that itself
    // contains "{name}" is not expanded again. The placeholder must not be empty, or this position
    // would never advance.
    from = at + placeholder.size();
  }
  filled.append(text.substr(from));
  return filled;
}

std::string UiTexts::permission_question(PermissionKind kind, std::string_view origin) const {
  // The camera question is the starting choice, and device_list deliberately leaves it in place.
  const std::string* text = &permission_camera;
  switch (kind) {
    case PermissionKind::camera:
    case PermissionKind::device_list: break;
    case PermissionKind::microphone: text = &permission_microphone; break;
    case PermissionKind::camera_and_microphone: text = &permission_camera_and_microphone; break;
    case PermissionKind::screen: text = &permission_screen; break;
    case PermissionKind::geolocation: text = &permission_geolocation; break;
    case PermissionKind::notifications: text = &permission_notifications; break;
    case PermissionKind::clipboard: text = &permission_clipboard; break;
  }
  return fill_text(*text, "{origin}", origin);
}

}  // namespace shellkit
