#pragma once
// UTF-8 well-formedness, as the URL parser needs it: its input is a string of
// Unicode scalar values, so ill-formed bytes are first replaced by U+FFFD.
// Pure functions; thread-safe.

#include <string>
#include <string_view>

namespace shellkit::url {

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8 the way the Encoding Standard's decoder does (each
// maximal ill-formed subsequence becomes one U+FFFD) and encodes the result again.
std::string to_valid_utf8(std::string_view bytes);

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace shellkit::url
