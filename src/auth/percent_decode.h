#pragma once
// Decoding of the sign-in callback's query values.

#include <string>
#include <string_view>

namespace kestrune::auth {

// "%" and two hexadecimal digits (either case) become the byte they encode;
// any other "%" stays a literal "%"; "+" becomes a space; every other byte is
// kept. The resulting bytes are read as UTF-8, each ill-formed sequence
// replaced by U+FFFD, so the result is always valid UTF-8. Pure; any thread.
std::string percent_decode(std::string_view text);

}  // namespace kestrune::auth
