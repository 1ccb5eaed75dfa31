#pragma once
// Unguessable tokens: a sign-in's state and verifier, the offline page's mark.

#include <cstddef>
#include <string>

namespace shellkit {

// 2 × bytes lower-case hexadecimal characters from the kernel's secure random
// source (getrandom, which blocks only until the source is seeded at boot).
// Any thread. Ends the process when the source cannot be read: nothing safe
// could stand in for it.
std::string random_hex(std::size_t bytes = 32);

}  // namespace shellkit
