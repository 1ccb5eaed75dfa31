// Release manifests: what makes one valid, and which package it names for
// this platform. The whole check over HTTPS is in the headless tests.

#include <gtest/gtest.h>

#include "shellkit/services/update/manifest.h"
#include "shellkit/services/update/rfc3339.h"

namespace {

using namespace shellkit::services::update;
using nlohmann::json;

// Runs literal timestamps and JSON texts through is_rfc3339_timestamp, parse_manifest and
// package_for and compares each outcome with an expected one. The table-driven tests keep input
// and expectation together in a local Case and stream the input into the failure message, so a
// failing row names itself. Package selection needs a parsed manifest, so its test first wraps
// each platforms object in a complete one. The tests share no state.
TEST(Rfc3339, Timestamps) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Several rows sit on either side of a limit. February 29 passes in 2000, which is divisible by
  // 400, and fails in 1900, which is divisible by 100 only. Second 60 passes as a leap second and
  // 61 fails. An offset needs its colon and an hour below 24.
  const Case cases[] = {
      {"2026-12-14T09:00:00Z", true},
      {"2026-12-14t09:00:00z", true},
      {"2026-12-14T09:00:00.123456789Z", true},
      {"2026-12-14T09:00:00+01:00", true},
      {"2026-12-14T09:00:00-23:59", true},
      {"2024-02-29T00:00:00Z", true},
      {"2000-02-29T00:00:00Z", true},
      {"2016-12-31T23:59:60Z", true},
      {"2023-02-29T00:00:00Z", false},
      {"1900-02-29T00:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-04-31T00:00:00Z", false},
      {"2026-12-14T24:00:00Z", false},
      {"2026-12-14T09:60:00Z", false},
      {"2026-12-14T09:00:61Z", false},
      {"2026-12-14T09:00:00", false},
      {"2026-12-14 09:00:00Z", false},
      {"2026-12-14T09:00:00.Z", false},
      {"2026-12-14T09:00:00+0100", false},
      {"2026-12-14T09:00:00+24:00", false},
      {"2026-12-14T09:00:00Z ", false},
      {"2026-12-14", false},
      {"December 14, 2026", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_rfc3339_timestamp(c.text), c.valid) << c.text;
  }
}

TEST(Manifest, Validity) {
  const json entry = {{"url", "https://downloads.example/k.tar.gz"}, {"signature", "c2ln"}};
  struct Case {
    std::string body;
    bool valid;
  };
  // An empty platforms object is enough for validity, since choosing a package is a separate step.
  // The row with two versions is raw text because a json object cannot hold one key twice. The
  // check after the loop picks the second row by index, so keep it in place.
  const Case cases[] = {
      {json{{"version", "1.0.0"}, {"platforms", json::object()}}.dump(), true},
      {json{{"version", "vvv1.0.0"}, {"platforms", json::object()}}.dump(), true},
      {json{{"name", "1.0.0"}, {"platforms", json::object()}}.dump(), true},
      {json{{"version", "1.0.0"}, {"notes", nullptr}, {"pub_date", nullptr}, {"platforms", json::object()}}.dump(),
       true},
      {json{{"version", "1.0.0"}, {"url", entry["url"]}, {"signature", "c2ln"}}.dump(), true},
      {json{{"version", "1.0.0"}, {"pub_date", "2026-12-14T09:00:00Z"}, {"platforms", json::object()}}.dump(), true},
      {json{{"version", "1.0.0"}, {"pub_date", "yesterday"}, {"platforms", json::object()}}.dump(), false},
      {json{{"version", "1.0.0"}, {"pub_date", 1}, {"platforms", json::object()}}.dump(), false},
      {json{{"version", "1.0.0"}, {"notes", 1}, {"platforms", json::object()}}.dump(), false},
      {json{{"version", "1.0"}, {"platforms", json::object()}}.dump(), false},
      {json{{"version", 1}, {"platforms", json::object()}}.dump(), false},
      {json{{"platforms", json::object()}}.dump(), false},
      {json{{"version", "1.0.0"}, {"platforms", json::array()}}.dump(), false},
      {json{{"version", "1.0.0"}, {"url", entry["url"]}}.dump(), false},  // flat form without a signature
      {json{{"version", "1.0.0"}, {"url", "http://downloads.example/k.tar.gz"}, {"signature", "c2ln"}}.dump(), false},
      {R"({"version": "1.0.0", "version": "9.0.0", "platforms": {}})", false},
      {R"(["1.0.0"])", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_manifest(c.body).has_value(), c.valid) << c.body;
  }
  // All three leading v's are dropped, so vvv1.0.0 is read as 1.0.0.
  EXPECT_EQ(to_string(parse_manifest(cases[1].body)->version), "1.0.0");
}

// A manifest whose "platforms" holds `levels` objects nested in one another:
// with the manifest itself, levels + 2 deep.
std::string nested_manifest(std::size_t levels) {
  std::string body = R"({"version": "1.0.0", "platforms": {"linux-x86_64-app": )";
  for (std::size_t i = 0; i < levels; ++i) {
    body += R"({"a": )";
  }
  body += "1";
  // One closing brace for each opened level keeps the text well-formed, so depth alone decides the
  // result. The last two braces close platforms and the manifest.
  body.append(levels, '}');
  return body + "}}";
}

TEST(Manifest, NestingIsBounded) {
  // 62 levels in "platforms" make 64 in all, the most a manifest may have.
  EXPECT_TRUE(parse_manifest(nested_manifest(62)));
  EXPECT_FALSE(parse_manifest(nested_manifest(63)));
  // 100,000 levels (about 600 KB, under the size cap): refused, not a crash.
  const std::string deep = nested_manifest(100'000);
  // Each level takes seven characters, six to open and one to close: about 700,000 bytes against
  // 1,048,576. Staying below that ties the refusal to depth, not size.
  EXPECT_LT(deep.size(), std::size_t{1} << 20);
  EXPECT_FALSE(parse_manifest(deep));
  // Arrays count like objects.
  const std::string arrays =
      R"({"version": "1.0.0", "platforms": {"a": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}}";
  EXPECT_FALSE(parse_manifest(arrays));
}

TEST(Manifest, PackageForThePlatform) {
  // Listed in order of preference. A json object sorts linux-x86_64 before linux-x86_64-app, so
  // the first row's "app" has to come from this order, not the object's.
  const std::vector<std::string> keys = {"linux-x86_64-app", "linux-x86_64"};
  const auto entry = [](const char* name) {
    // The name doubles as the signature, so comparing signatures shows which entry was chosen.
    return json{{"url", std::string("https://downloads.example/") + name}, {"signature", name}};
  };
  struct Case {
    json platforms;
    std::optional<std::string> signature;  // of the package chosen; nullopt: none
  };
  // An entry without a signature is passed over for the next key, and an http URL yields no
  // package, yet both manifests still parse. In the flat form, the same input makes parse_manifest
  // refuse the whole manifest.
  const Case cases[] = {
      {{{"linux-x86_64-app", entry("app")}, {"linux-x86_64", entry("bare")}}, "app"},
      {{{"linux-x86_64", entry("bare")}, {"darwin-aarch64", entry("mac")}}, "bare"},
      {{{"linux-x86_64-app", {{"url", "https://downloads.example/a"}}}, {"linux-x86_64", entry("bare")}}, "bare"},
      {{{"linux-x86_64-app", {{"url", "http://downloads.example/a"}, {"signature", "s"}}}}, std::nullopt},
      {{{"darwin-aarch64-app", entry("mac")}}, std::nullopt},
      {json::object(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto manifest = parse_manifest(json{{"version", "1.0.0"}, {"platforms", c.platforms}}.dump());
    ASSERT_TRUE(manifest) << c.platforms.dump();
    const auto package = package_for(*manifest, keys);
    EXPECT_EQ(package ? std::optional(package->signature) : std::nullopt, c.signature) << c.platforms.dump();
  }
  // The flat form serves every platform, with our serialization of its URL.
  const auto flat = parse_manifest(R"({"version": "1.0.0", "url": "HTTPS://Downloads.Example/a b", "signature": "s"})");
  ASSERT_TRUE(flat);
  // Scheme and host come out in lower case and the space as %20. Upper-case HTTPS still meets the
  // https requirement.
  EXPECT_EQ(package_for(*flat, keys)->url, "https://downloads.example/a%20b");
}

}  // namespace
