#pragma once

#include <string>
#include <string_view>

namespace shellkit::desktop {

// Text made safe for a notification server that reads the body as markup:
// "&", "<", ">", "'" and '"' written as entities, everything else unchanged,
// so the server shows exactly the given text.
std::string escape_markup(std::string_view text);

}  // namespace shellkit::desktop
