#pragma once
// What a fallible call gives back: its value, or the error as text that
// says what went wrong.

#include <expected>
#include <string>

namespace shellkit {

template <typename T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

}  // namespace shellkit
