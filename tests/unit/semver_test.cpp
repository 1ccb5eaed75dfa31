// Semantic versions: what parses, and precedence.

#include <gtest/gtest.h>

#include "shellkit/services/update/semver.h"

namespace {

using namespace shellkit::services::update;

TEST(SemVer, Parsing) {
  struct Case {
    const char* text;
    bool valid;
  };
  // 18446744073709551615 is 2^64 - 1, the largest number a 64-bit field holds; one more must be
  // refused and not wrap round to 0. Leading zeros are refused in the three main numbers and in
  // numeric pre-release parts, and an empty part after '-', '+' or '.' is refused as well.
  const Case cases[] = {
      {"0.2.2", true},
      {"1.0.0-alpha.1", true},
      {"1.0.0-0.3.7", true},
      {"1.0.0-x-y-z.--", true},
      {"1.0.0+20130313144700", true},
      {"1.0.0-beta+exp.sha.5114f85", true},
      {"1.0.0+001", true},  // build identifiers may have leading zeros
      {"18446744073709551615.0.0", true},
      {"18446744073709551616.0.0", false},  // beyond 64 bits
      {"v1.0.0", false},                    // the manifest reader removes "v"s, the grammar has none
      {"1.0", false},
      {"1.0.0.0", false},
      {"01.0.0", false},
      {"1.0.0-01", false},
      {"1.0.0-", false},
      {"1.0.0+", false},
      {"1.0.0-a..b", false},
      {"1.0.0-a_b", false},
      {" 1.0.0", false},
      {"1.0.0 ", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto version = parse_semver(c.text);
    EXPECT_EQ(version.has_value(), c.valid) << c.text;
    if (version) {
      // Printing gives back the exact input, so the pre-release and build parts have to be kept as
      // they were read.
      EXPECT_EQ(to_string(*version), c.text);
    }
  }
}

TEST(SemVer, Precedence) {
  // Each version ranks strictly below the next.
  const char* ascending[] = {
      "0.9.99",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-99999999999999999999",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0",
      "1.0.1",
      "1.9.3",
      "1.10.0",
      "2.0.0-rc.1",
      "2.0.0",
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto lower = parse_semver(ascending[i]);
    const auto higher = parse_semver(ascending[i + 1]);
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    // Both directions are checked, so a comparison that answers "less" whichever way it is asked
    // would fail.
    EXPECT_TRUE(compare_precedence(*lower, *higher) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_precedence(*higher, *lower) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata takes no part in precedence, so versions that differ only there are equal.
  EXPECT_TRUE(compare_precedence(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")) == 0);
  EXPECT_TRUE(compare_precedence(*parse_semver("1.0.0-rc.1+a"), *parse_semver("1.0.0-rc.1")) == 0);
}

}  // namespace
