#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shellkit::services::update {

// Standard Base64 (RFC 4648's alphabet) with its padding, as minisign
// writes its files: the whole text, nothing ignored, a length that is a
// multiple of four, "=" only as the last one or two characters and no bit
// set beyond the last byte, so that every byte string has one text. nullopt
// for any other text.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace shellkit::services::update
