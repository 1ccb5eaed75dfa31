#pragma once
// The special schemes of the URL Standard and their default ports.

#include <cstdint>
#include <optional>
#include <string_view>

#include "shellkit/url/url.h"

namespace shellkit::url {

enum class SchemeType : std::uint8_t { other, http, https, ws, wss, ftp, file };

// Classifies an already lower-cased scheme.
SchemeType scheme_type(std::string_view lower_scheme);

constexpr bool is_special(SchemeType type) { return type != SchemeType::other; }

// The default port of a special scheme; nullopt for "file" and non-special schemes.
std::optional<std::uint16_t> default_port(SchemeType type);

}  // namespace shellkit::url
