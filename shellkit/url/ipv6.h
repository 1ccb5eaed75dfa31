#pragma once
// IPv6 hosts: parsing (with "::" compression and an embedded IPv4 tail) and the
// canonical serialization (lower-case hex, first longest zero run compressed).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shellkit::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Parses the text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view text);

// Appends the serialization without brackets.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace shellkit::url
