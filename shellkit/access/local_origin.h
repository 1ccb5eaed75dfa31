#pragma once
// The application's own local pages: their origin's scheme and host
// ("kestrune://localhost/").

#include <string_view>

namespace shellkit {

inline constexpr std::string_view local_scheme = "kestrune";
inline constexpr std::string_view local_host = "localhost";

}  // namespace shellkit
