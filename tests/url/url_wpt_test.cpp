// The web-platform-tests URL data, run the way the browser harness runs it:
// urltestdata.json through the URL constructor's getters, toascii.json through
// the host of a special URL and the host parser, and the UTF-8 column of
// percent-encoding.json through a query.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shellkit/url/url.h"
#include "wpt_data.h"

namespace {

using shellkit::url::Url;

// Replays three JSON tables against the URL parser and compares the getters, or the refusal to
// parse, with what each row expects. Every test walks its array, skips the plain strings that
// serve as comments, names the current row with SCOPED_TRACE, and ends with a printed count and a
// lower bound on it. Rows with a base go through parse_case, which treats a null base as no base
// at all; the other two tables build an absolute URL around the input.
std::optional<Url> parse_case(const std::string& input, const nlohmann::json& base) {
  if (base.is_null()) return Url::parse(input);
  return Url::parse(input, std::string_view(base.get_ref<const std::string&>()));
}

// dump() quotes and escapes the strings, so a tab or a trailing space stays visible in the trace,
// and a missing base prints as null.
std::string describe(const nlohmann::json& test) {
  return "input " + nlohmann::json(test["input"]).dump() + " base " + test["base"].dump();
}

TEST(UrlWpt, UrlTestData) {
  const auto data = url_test::load_wpt_json("urltestdata.json");
  int ran = 0;
  int failures = 0;
  int failures_with_base = 0;
  int checked_against_opaque_base = 0;
  for (const auto& test : data) {
    if (test.is_string()) continue;  // a comment
    ++ran;
    SCOPED_TRACE(describe(test));
    const std::string input = test["input"];
    const auto url = parse_case(input, test["base"]);
    // Success rows need no "failure" key, since its absence reads as false. Failure rows leave the
    // loop body early, before the getters are compared.
    if (test.value("failure", false)) {
      ++failures;
      if (!test["base"].is_null()) ++failures_with_base;
      // The streamed href() is evaluated only when the expectation fails, which is exactly when
      // url holds a value.
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      // Inputs that fail for lack of a base fail as well against a base whose
      // path is opaque.
      if (test.value("relativeTo", "") == "non-opaque-path-base") {
        ++checked_against_opaque_base;
        // No slash follows "sc:", which is what makes this base's path opaque.
        EXPECT_FALSE(Url::parse(input, std::string_view("sc:opaque")).has_value());
      }
      continue;
    }
    // ASSERT leaves the whole test, not just this row, so the dereferences below are reached only
    // with a value.
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), test["href"].get<std::string>());
    EXPECT_EQ(url->protocol(), test["protocol"].get<std::string>());
    EXPECT_EQ(url->username(), test["username"].get<std::string>());
    EXPECT_EQ(url->password(), test["password"].get<std::string>());
    EXPECT_EQ(url->host(), test["host"].get<std::string>());
    EXPECT_EQ(url->hostname(), test["hostname"].get<std::string>());
    EXPECT_EQ(url->port(), test["port"].get<std::string>());
    EXPECT_EQ(url->pathname(), test["pathname"].get<std::string>());
    EXPECT_EQ(url->search(), test["search"].get<std::string>());
    EXPECT_EQ(url->hash(), test["hash"].get<std::string>());
    if (test.contains("origin")) {
      EXPECT_EQ(url->origin(), test["origin"].get<std::string>());
    }
    // The serialization parses back to itself.
    const auto again = Url::parse(url->href());
    // No base is passed this time: the href must stand on its own even if the row's input was
    // relative.
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), url->href());
  }
  std::printf(
      "urltestdata.json: %d cases ran (%d failure cases, %d of them with a base; %d also against an "
      "opaque-path base), 0 skipped\n",
      ran, failures, failures_with_base, checked_against_opaque_base);
  // An empty array would pass every check above without running one, so the count itself is
  // tested.
  EXPECT_GT(ran, 800);
}

TEST(UrlWpt, ToAscii) {
  const auto data = url_test::load_wpt_json("toascii.json");
  int ran = 0;
  for (const auto& test : data) {
    if (test.is_string()) continue;
    ++ran;
    const std::string input = test["input"];
    SCOPED_TRACE("input " + nlohmann::json(input).dump());
    // The https scheme makes the host a special URL's domain, and "/x" shows where the host ends.
    // parse_host gets the bare input, and both routes must agree, on failure too.
    const auto url = Url::parse("https://" + input + "/x");
    const auto host = shellkit::url::parse_host(input);
    if (test["output"].is_null()) {
      EXPECT_FALSE(url.has_value());
      EXPECT_FALSE(host.has_value());
      continue;
    }
    const std::string output = test["output"];
    ASSERT_TRUE(url.has_value());
    // The two getters differ only by a port, and none is added here, so both must equal the
    // output.
    EXPECT_EQ(url->host(), output);
    EXPECT_EQ(url->hostname(), output);
    EXPECT_EQ(url->pathname(), "/x");
    EXPECT_EQ(url->href(), "https://" + output + "/x");
    // Compares without dereferencing, so a host that failed to parse is reported as a mismatch.
    EXPECT_EQ(host, output);
  }
  std::printf(
      "toascii.json: %d cases ran (URL constructor and host parser), 0 skipped; the harness's "
      "host/hostname setter variants do not apply (Url is immutable)\n",
      ran);
  EXPECT_GT(ran, 80);
}

TEST(UrlWpt, PercentEncodingUtf8) {
  const auto data = url_test::load_wpt_json("percent-encoding.json");
  int ran = 0;
  int other_encodings = 0;
  for (const auto& test : data) {
    if (test.is_string()) continue;
    const std::string input = test["input"];
    SCOPED_TRACE("input " + nlohmann::json(input).dump());
    for (const auto& [encoding, expected] : test["output"].items()) {
      if (encoding != "utf-8") {
        ++other_encodings;
        continue;
      }
      ++ran;
      // The "#" ends the query, so the second copy of the input must not show up in search().
      const auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
      ASSERT_TRUE(url.has_value());
      // Appended, not `"?" + text`: GCC 12 at -O3 misreads that operator+ as
      // an overlapping copy (a -Wrestrict false positive).
      std::string search = "?";
      search += expected.get_ref<const std::string&>();
      EXPECT_EQ(url->search(), search);
    }
  }
  std::printf(
      "percent-encoding.json: %d UTF-8 rows ran, 0 skipped; %d rows of legacy document encodings do not "
      "apply (URLs are always encoded as UTF-8 here)\n",
      ran, other_encodings);
  EXPECT_GT(ran, 0);
}

}  // namespace
