#pragma once
// Semantic versions (semver.org 2.0.0): parsing and precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shellkit::services::update {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::string build;                     // after "+"; no part in precedence
};

// A version text exactly as the grammar has it: three numbers without
// leading zeros, then optional pre-release and build parts. nullopt for
// anything else (no leading "v", no spaces, numbers that overflow 64 bits).
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: the numbers, then a pre-release ranks below its release;
// identifiers compare numerically when both are numbers, numbers rank below
// words, words compare by ASCII, and a longer list wins a tie. Build
// metadata is ignored, so 1.0.0+a and 1.0.0+b are equal.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// The version's canonical text (what parse_semver read).
std::string to_string(const SemVer& version);

}  // namespace shellkit::services::update
