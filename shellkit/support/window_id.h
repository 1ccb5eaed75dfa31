#pragma once
// A window's number, drawn by the framework when it makes the window and
// never used again for another; 0 names no window.

#include <cstdint>

namespace shellkit {

using WindowId = std::uint64_t;

}  // namespace shellkit
