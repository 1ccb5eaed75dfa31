#pragma once
// The host parser: IPv6 in brackets, opaque hosts of non-special URLs, and
// domains (percent-decoded, domain to ASCII, IPv4 when the last label is a number).

#include <string>
#include <string_view>

#include "shellkit/url/url.h"

namespace shellkit::url {

enum class HostMode : bool { special, opaque };

// Appends the serialized host to out and reports its kind; false (out unchanged)
// on failure. Input must be valid UTF-8.
bool append_host(std::string& out, std::string_view input, HostMode mode, HostKind& kind);

}  // namespace shellkit::url
