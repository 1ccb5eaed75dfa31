/*
 * Turns version text into a SemVer, orders two of them and writes one back as text. Parsing peels
 * the build part off the end, then the pre-release, and reads what is left as three numbers. The
 * comparison relies on the parser having refused leading zeros in numeric pre-release identifiers,
 * because it ranks numbers by their length first.
 */
#include "shellkit/services/update/semver.h"

#include <algorithm>
#include <charconv>

namespace shellkit::services::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

bool all_digits(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_digit); }

// A numeric part: digits, no leading zero unless it is "0", fits 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports a value above 18446744073709551615 as out of range, so such a number is
  // refused rather than wrapped.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Keeps empty parts, so "1..2" gives "1", "" and "2", and an empty text gives one empty part; the
// callers can therefore refuse stray dots. The parts are views into text and last only as long as
// its characters do.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) {
      return parts;
    }
    start = dot + 1;
  }
}

// Identifiers of a pre-release (numeric ones without leading zeros) or of
// build metadata (any non-empty run of the allowed characters).
bool valid_identifiers(std::string_view text, bool pre_release) {
  for (const auto part : split_dots(text)) {
    if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) {
      return false;
    }
    // Build metadata may keep leading zeros: "1.0.0+007" parses while "1.0.0-007" does not;
    // "1.0.0-0a" does, since that identifier is not all digits.
    if (pre_release && all_digits(part) && part.size() > 1 && part[0] == '0') {
      return false;
    }
  }
  return true;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_number = all_digits(a);
  const bool b_number = all_digits(b);
  if (a_number && b_number) {
    // Without leading zeros, a longer run of digits is the larger number
    // (this also covers numbers beyond 64 bits).
    if (a.size() != b.size()) {
      // For example, 9 ranks below 10 by length alone, where a text comparison would put it above.
      return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
  }
  if (a_number != b_number) {
    return a_number ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // The build part goes first because it may hold hyphens: in "1.0.0+a-b" the dash belongs to the
  // build and must not start a pre-release.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    const auto build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) {
      return std::nullopt;
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first dash separates, so "1.0.0-x-y" has the single identifier "x-y".
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    const auto pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) {
      return std::nullopt;
    }
    for (const auto part : split_dots(pre)) {
      version.pre_release.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split_dots(text);
  if (core.size() != 3) {
    return std::nullopt;
  }
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch) {
    return std::nullopt;
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) {
    return c;
  }
  if (auto c = a.minor <=> b.minor; c != 0) {
    return c;
  }
  if (auto c = a.patch <=> b.patch; c != 0) {
    return c;
  }
  // A release outranks any of its pre-releases.
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // Both empty: equal; only one empty: that one is the release.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  // The first differing identifier decides; if all shared ones are equal, the list lengths do, so
  // 1.0.0-rc.2 ranks above 1.0.0-rc.
  const auto common = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) {
      return c;
    }
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string to_string(const SemVer& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  for (std::size_t i = 0; i < version.pre_release.size(); ++i) {
    text += (i == 0 ? "-" : ".") + version.pre_release[i];
  }
  if (!version.build.empty()) {
    text += "+" + version.build;
  }
  return text;
}

}  // namespace shellkit::services::update
