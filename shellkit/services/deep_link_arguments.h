#pragma once
// Which launch arguments are deep links: absolute URLs of one of the
// application's own schemes, as our URL parser reads them. Everything else
// on a command line (the program path, options, file names, web addresses)
// is not one and is left out.
//
// Bounded: an argument longer than max_deep_link_bytes, or whose
// serialization is, is dropped, and at most max_deep_link_urls are kept (the
// first ones), so a launch cannot make the list that every page receives
// arbitrarily large.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace shellkit::services {

inline constexpr std::size_t max_deep_link_urls = 16;
inline constexpr std::size_t max_deep_link_bytes = 4096;

// The deep links among `arguments` (the program path excluded by the
// caller), serialized by our parser, in their order. Pure; any bytes.
std::vector<std::string> deep_link_urls(std::span<const std::string> arguments, std::span<const std::string> schemes);

// Whether `arguments` (the program path excluded) are deep links and nothing
// else: at least one, and each one by itself a deep link by the rule above.
bool only_deep_links(std::span<const std::string> arguments, std::span<const std::string> schemes);

}  // namespace shellkit::services
