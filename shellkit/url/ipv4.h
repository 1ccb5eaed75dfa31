#pragma once
// IPv4 hosts: the URL Standard's lenient number forms (decimal, 0x hex, 0 octal,
// one to four parts) and the dotted-decimal serialization.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shellkit::url {

// True when the last label of an ASCII domain (ignoring one trailing dot) is a
// number, which makes the whole host an IPv4 address or a failure.
bool ends_in_a_number(std::string_view domain);

std::optional<std::uint32_t> parse_ipv4(std::string_view host);

void append_ipv4(std::string& out, std::uint32_t address);

}  // namespace shellkit::url
