#pragma once

#include <string_view>

#include "shellkit/app/app.h"
#include "src/notifications/records.h"

namespace kestrune::notifications {

// The path is "/dashboard/websites/<slug>/inbox", with or without one
// trailing "/"; exact bytes, no decoding.
bool inbox_path_matches(std::string_view path, std::string_view slug);

// Whether a window of the destination's account shows that website's inbox
// to the user: on an app page, focused, visible and not minimized. A window
// whose query fails does not count; a damaged lock gives false.
// UI thread (the windows are asked).
bool reading_inbox(shellkit::App& app, const Destination& destination);

}  // namespace kestrune::notifications
