#pragma once
// Secrets of a browser sign-in: the state and the verifier.

#include <string>

namespace kestrune::auth {

// 64 lower-case hexadecimal characters: 32 bytes from the operating system's
// secure random source (through libsodium). Any thread. Ends the process when
// no secure random source can be set up: nothing safe could stand in for it.
std::string random_hex();

}  // namespace kestrune::auth
