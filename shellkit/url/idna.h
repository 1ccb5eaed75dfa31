#pragma once
// Domain to ASCII (UTS #46 through ICU) for the host parser.

#include <string>
#include <string_view>

namespace shellkit::url {

enum class DomainRules : bool { lenient, strict };

// Appends the ASCII form of domain to out; false (out unchanged) on failure.
// Lenient is the URL parser's mode: an all-ASCII domain is only lower-cased, and
// the result must be non-empty and free of forbidden domain code points. Strict
// additionally applies the DNS length, hyphen and STD3 rules.
bool append_domain_to_ascii(std::string& out, std::string_view domain, DomainRules rules);

// True for the code points that may never appear in a domain after mapping.
bool is_forbidden_domain_code_point(unsigned char c);
bool is_forbidden_host_code_point(unsigned char c);

}  // namespace shellkit::url
