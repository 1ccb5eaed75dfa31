// Decoding of command arguments: the "invalid args" messages and the types
// each key takes.

#include <gtest/gtest.h>

#include "shellkit/bridge/arguments.h"

namespace {

using nlohmann::json;
namespace args = shellkit::arguments;

// A null value counts as a missing key and gets the same message. A value of another type is not
// converted: the string "true" and the number 1 are both refused. Other keys in the object, such
// as "other", do not matter.
TEST(Arguments, RequiredBoolean) {
  const std::string_view cmd = "desktop_notification_permission";
  EXPECT_EQ(args::required_bool(json{{"request", true}}, "request", cmd).value(), true);
  EXPECT_EQ(args::required_bool(json{{"request", false}, {"other", 1}}, "request", cmd).value(), false);
  EXPECT_EQ(args::required_bool(json::object(), "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: missing required key request");
  EXPECT_EQ(args::required_bool(json{{"request", nullptr}}, "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: missing required key request");
  EXPECT_EQ(args::required_bool(json{{"request", "true"}}, "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: invalid type: string \"true\", "
            "expected a boolean");
  EXPECT_FALSE(args::required_bool(json{{"request", 1}}, "request", cmd));
}

TEST(Arguments, Epoch) {
  const std::string_view cmd = "desktop_notification_window_state";
  // No expected value means that decoding must fail.
  struct Case {
    json value;
    std::optional<std::uint64_t> expected;
  };
  // The accepted range ends at 18446744073709551615, the largest 64-bit unsigned value. One more
  // no longer fits an integer, and nlohmann::json stores it as floating point. The same goes for
  // 3.0 and 1e2, which are refused although their values are whole: the stored type decides, not
  // the value.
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
      ASSERT_TRUE(decoded) << c.value.dump();
      EXPECT_EQ(*decoded, *c.expected);
    } else {
      ASSERT_FALSE(decoded) << c.value.dump();
      // The table checks just the start of the message, as the rest depends on the kind of value;
      // two full texts follow below.
      EXPECT_TRUE(decoded.error().starts_with("invalid args `epoch` for command `" + std::string(cmd) + "`: "))
          << decoded.error();
    }
  }
  // The wording depends on what is wrong: -1 is an integer out of range, so an invalid value,
  // while 3.5 is an invalid type.
  EXPECT_EQ(args::required_u64(json{{"epoch", -1}}, "epoch", cmd).error(),
            "invalid args `epoch` for command `desktop_notification_window_state`: invalid value: integer `-1`, "
            "expected u64");
  EXPECT_EQ(args::required_u64(json{{"epoch", 3.5}}, "epoch", cmd).error(),
            "invalid args `epoch` for command `desktop_notification_window_state`: invalid type: floating point "
            "`3.5`, expected u64");
}

// For an optional key, absent and null both succeed with no value, where a required key would
// fail. A value of the wrong type is still an error and is not treated as absent.
TEST(Arguments, OptionalStringAndObject) {
  const std::string_view cmd = "desktop_notification_window_state";
  EXPECT_EQ(args::optional_string(json::object(), "accountId", cmd).value(), std::nullopt);
  EXPECT_EQ(args::optional_string(json{{"accountId", nullptr}}, "accountId", cmd).value(), std::nullopt);
  EXPECT_EQ(args::optional_string(json{{"accountId", "a1"}}, "accountId", cmd).value(), "a1");
  EXPECT_FALSE(args::optional_string(json{{"accountId", 7}}, "accountId", cmd));
  // An empty object is enough, since its contents are not checked at this point. An array is
  // refused and called a sequence in the message.
  EXPECT_TRUE(args::required_object(json{{"notification", json::object()}}, "notification", "x"));
  EXPECT_EQ(args::required_object(json{{"notification", json::array()}}, "notification", "x").error(),
            "invalid args `notification` for command `x`: invalid type: sequence, expected a map");
}

// What the framework's operations say about a key they decode themselves,
// and about arguments that are not an object: the same message shape.
TEST(Arguments, RefusalsOfOperations) {
  // refusal returns the message itself, built from what the object holds under the key: absent or
  // null reads as a missing key, -2 as an invalid value. The last argument supplies the words
  // after "expected".
  EXPECT_EQ(args::refusal(json::object(), "rid", "menu.popup", "a resource id"),
            "invalid args `rid` for command `menu.popup`: missing required key rid");
  EXPECT_EQ(args::refusal(json{{"rid", nullptr}}, "rid", "menu.popup", "a resource id"),
            "invalid args `rid` for command `menu.popup`: missing required key rid");
  EXPECT_EQ(args::refusal(json{{"rid", -2}}, "rid", "menu.popup", "a resource id"),
            "invalid args `rid` for command `menu.popup`: invalid value: integer `-2`, expected a resource id");
  // With no object there is no key to name, so the message goes straight to the command.
  EXPECT_EQ(args::not_an_object(json::array(), "event.emit"),
            "invalid args for command `event.emit`: invalid type: sequence, expected a map");
}

}  // namespace
