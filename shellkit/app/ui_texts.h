#pragma once
// The texts the framework's own window furniture shows (the download bar,
// the permission prompt), in the application's UI language. The application sets them (App::set_ui_texts); these
// defaults are the English ones. "{name}" stands for a file's name, "{origin}" for a page's origin; "_" marks a
// button's access key.

#include <string>
#include <string_view>

#include "shellkit/permissions/permissions.h"

namespace shellkit {

struct UiTexts {
  std::string download_running = "Downloading {name}";
  std::string download_done = "{name} downloaded";
  std::string download_failed = "{name} could not be downloaded";
  std::string download_open = "_Open";
  std::string download_show = "Show in _folder";
  std::string download_cancel = "Cancel";
  // The page's context menu on a link: saves what the link points to.
  std::string download_link = "_Download Linked File";
  // A text field's context menu: the submenu of spelling dictionaries.
  std::string spelling_languages = "Spelling Languages";
  std::string download_open_failed = "No application on this computer opens {name}.";
  std::string download_show_failed = "The folder of {name} could not be shown.";
  std::string close = "Close";

  std::string permission_camera = "{origin} wants to use your camera.";
  std::string permission_microphone = "{origin} wants to use your microphone.";
  std::string permission_camera_and_microphone = "{origin} wants to use your camera and microphone.";
  std::string permission_screen = "{origin} wants to share your screen.";
  std::string permission_geolocation = "{origin} wants to know your location.";
  std::string permission_notifications = "{origin} wants to show notifications.";
  std::string permission_clipboard = "{origin} wants to read your clipboard.";
  std::string permission_allow = "_Allow";
  std::string permission_deny = "_Deny";

  // The question for one kind of permission, with the origin filled in.
  std::string permission_question(PermissionKind kind, std::string_view origin) const;
};

// text with every placeholder ("{name}") replaced by value.
std::string fill_text(std::string_view text, std::string_view placeholder, std::string_view value);

}  // namespace shellkit
