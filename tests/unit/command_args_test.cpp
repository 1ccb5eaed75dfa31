// Decoding of command arguments: the "invalid args" messages and the types
// each key takes.

#include <gtest/gtest.h>

#include "src/command_args.h"

namespace {

using nlohmann::json;
namespace args = kestrune::args;

// A missing key and an explicit null give the same "missing required key" message, so a page that
// sends null is told the key is absent. Unrelated keys such as `other` are ignored.
TEST(CommandArgs, RequiredBoolean) {
  const std::string_view cmd = "desktop_notification_permission";
  EXPECT_EQ(args::required_bool(json{{"request", true}}, "request", cmd).value(), true);
  EXPECT_EQ(args::required_bool(json{{"request", false}, {"other", 1}}, "request", cmd).value(), false);
  EXPECT_EQ(args::required_bool(json::object(), "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: missing required key request");
  EXPECT_EQ(args::required_bool(json{{"request", nullptr}}, "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: missing required key request");
  // Nothing is coerced: the string "true" and the number 1 are both refused. The message quotes
  // the offending value, which is why the expected text holds escaped quotes.
  EXPECT_EQ(args::required_bool(json{{"request", "true"}}, "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: invalid type: string \"true\", "
            "expected a boolean");
  EXPECT_FALSE(args::required_bool(json{{"request", 1}}, "request", cmd));
}

// An epoch must be written as a JSON integer from 0 to 18446744073709551615. One more than that, a
// negative number, and 3.0 or 1e2, which are whole but written as floating point, are all refused.
TEST(CommandArgs, Epoch) {
  const std::string_view cmd = "desktop_notification_window_state";
  struct Case {
    json value;
    std::optional<std::uint64_t> expected;
  };
  // The large numbers and the 3.0 and 1e2 forms go through json::parse because how the text is
  // spelled decides their JSON type.
  const Case cases[] = {
      {json(0), 0},
      {json(3), 3},
      {json::parse("18446744073709551615"), UINT64_MAX},
      {json::parse("18446744073709551616"), std::nullopt},
      {json(-1), std::nullopt},
      {json(3.5), std::nullopt},
      {json::parse("3.0"), std::nullopt},
      {json::parse("1e2"), std::nullopt},
      {json("3"), std::nullopt},
      {json(true), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto decoded = args::required_u64(json{{"epoch", c.value}}, "epoch", cmd);
    if (c.expected) {
      // ASSERT rather than EXPECT, since the next line reads the value and must not run on an
      // error.
      ASSERT_TRUE(decoded) << c.value.dump();
      EXPECT_EQ(*decoded, *c.expected);
    } else {
      ASSERT_FALSE(decoded) << c.value.dump();
      EXPECT_TRUE(decoded.error().starts_with("invalid args `epoch` for command `" + std::string(cmd) + "`: "))
          << decoded.error();
    }
  }
  // The two failures are worded differently: -1 is an integer out of range, so "invalid value",
  // while 3.5 is the wrong kind of number, so "invalid type".
  EXPECT_EQ(args::required_u64(json{{"epoch", -1}}, "epoch", cmd).error(),
            "invalid args `epoch` for command `desktop_notification_window_state`: invalid value: integer `-1`, "
            "expected u64");
  EXPECT_EQ(args::required_u64(json{{"epoch", 3.5}}, "epoch", cmd).error(),
            "invalid args `epoch` for command `desktop_notification_window_state`: invalid type: floating point "
            "`3.5`, expected u64");
}

// For an optional string, absent and null both succeed with no value, where required_bool reports
// an error. A value of another type, such as 7, is still an error.
TEST(CommandArgs, OptionalStringAndObject) {
  const std::string_view cmd = "desktop_notification_window_state";
  EXPECT_EQ(args::optional_string(json::object(), "accountId", cmd).value(), std::nullopt);
  EXPECT_EQ(args::optional_string(json{{"accountId", nullptr}}, "accountId", cmd).value(), std::nullopt);
  EXPECT_EQ(args::optional_string(json{{"accountId", "a1"}}, "accountId", cmd).value(), "a1");
  EXPECT_FALSE(args::optional_string(json{{"accountId", 7}}, "accountId", cmd));
  EXPECT_TRUE(args::required_object(json{{"notification", json::object()}}, "notification", "x"));
  EXPECT_EQ(args::required_object(json{{"notification", json::array()}}, "notification", "x").error(),
            "invalid args `notification` for command `x`: invalid type: sequence, expected a map");
}

}  // namespace
