#pragma once
// The challenge that proves, at the code exchange, that whoever redeems the
// code also started the sign-in.

#include <string>
#include <string_view>

namespace kestrune::auth {

// The SHA-256 digest of the verifier's characters as 64 lower-case
// hexadecimal characters (hex, not Base64: the web app's provider compares
// this form). Pure; any thread.
std::string challenge_for(std::string_view verifier);

}  // namespace kestrune::auth
