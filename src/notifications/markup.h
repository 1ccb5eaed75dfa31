#pragma once

#include <string>
#include <string_view>

namespace kestrune::notifications {

// Text made safe for a notification server that reads the body as markup:
// "&", "<", ">", "'" and '"' written as entities, everything else unchanged,
// so the server shows exactly the given text.
std::string escape_markup(std::string_view text);

}  // namespace kestrune::notifications
