// Decoding of operation arguments: the "invalid args" messages in each
// wording, the types each key takes, and what the decoders say of themselves.

#include <gtest/gtest.h>

#include "shellkit/bridge/arguments.h"

namespace {

using nlohmann::json;
namespace args = shellkit::arguments;
// Each wrapper below builds a decoder from a key and this wording, then applies it at once to the
// arguments and the command's name. With it a number where a string belongs reads "invalid type:
// integer `7`"; leaving the wording out gives "invalid value: integer `7`", as the Wordings test
// pins.
constexpr auto type = args::Wording::type;

// The shell's commands' decoders, as their table rows build them.
args::Decoded<bool> required_bool(const json& a, std::string_view key, std::string_view cmd) {
  return args::boolean(key, type)(a, cmd);
}
args::Decoded<std::uint64_t> required_u64(const json& a, std::string_view key, std::string_view cmd) {
  // The "u64" is message text: it comes back after "expected" when a value is refused.
  return args::unsigned_integer(key, "u64", type)(a, cmd);
}
args::Decoded<std::optional<std::string>> optional_string(const json& a, std::string_view key, std::string_view cmd) {
  // This is no recursion: the wrapper takes three arguments and this call passes two. The
  // library's function of the same name is found through the namespace of `type`, so passing
  // something that is not an args::Wording would break the lookup.
  return optional_string(key, type)(a, cmd);
}
args::Decoded<json> required_object(const json& a, std::string_view key, std::string_view cmd) {
  return args::object(key, type)(a, cmd);
}

TEST(Arguments, RequiredBoolean) {
  const std::string_view cmd = "desktop_notification_permission";
  EXPECT_EQ(required_bool(json{{"request", true}}, "request", cmd).value(), true);
  // A decoded false is a success holding false, and the extra key does not disturb it.
  EXPECT_EQ(required_bool(json{{"request", false}, {"other", 1}}, "request", cmd).value(), false);
  EXPECT_EQ(required_bool(json::object(), "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: missing required key request");
  // Null counts as absent for a required key, so the message is the one for a missing key, not a
  // type mismatch.
  EXPECT_EQ(required_bool(json{{"request", nullptr}}, "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: missing required key request");
  EXPECT_EQ(required_bool(json{{"request", "true"}}, "request", cmd).error(),
            "invalid args `request` for command `desktop_notification_permission`: invalid type: string \"true\", "
            "expected a boolean");
  // The check is on whether decoding succeeded, not on the boolean decoded: 1 is refused rather
  // than taken as true.
  EXPECT_FALSE(required_bool(json{{"request", 1}}, "request", cmd));
}

TEST(Arguments, Epoch) {
  const std::string_view cmd = "desktop_notification_window_state";
  struct Case {
    json value;
    // Empty means the value must be refused.
    std::optional<std::uint64_t> expected;
  };
  // The edge is 2^64 - 1: one more no longer fits, so the JSON parser stores it as floating point
  // and it is refused like 3.5. For the same reason 3.0 and 1e2 fail although they are whole
  // numbers. json(0) and json(3) are built from signed ints, while parsed text gives unsigned
  // ones, and both must pass.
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
    const auto decoded = required_u64(json{{"epoch", c.value}}, "epoch", cmd);
    if (c.expected) {
      // Stops the test here on failure, since the next line dereferences the result.
      ASSERT_TRUE(decoded) << c.value.dump();
      EXPECT_EQ(*decoded, *c.expected);
    } else {
      ASSERT_FALSE(decoded) << c.value.dump();
      // Only the shared opening is compared, because what follows depends on the kind of value;
      // two full messages are checked after the loop.
      EXPECT_TRUE(decoded.error().starts_with("invalid args `epoch` for command `" + std::string(cmd) + "`: "))
          << decoded.error();
    }
  }
  // A negative integer has the right type but is out of range, so it reads "invalid value" even in
  // the `type` wording, whereas 3.5 below reads "invalid type".
  EXPECT_EQ(required_u64(json{{"epoch", -1}}, "epoch", cmd).error(),
            "invalid args `epoch` for command `desktop_notification_window_state`: invalid value: integer `-1`, "
            "expected u64");
  EXPECT_EQ(required_u64(json{{"epoch", 3.5}}, "epoch", cmd).error(),
            "invalid args `epoch` for command `desktop_notification_window_state`: invalid type: floating point "
            "`3.5`, expected u64");
}

TEST(Arguments, OptionalStringAndObject) {
  const std::string_view cmd = "desktop_notification_window_state";
  // value() unwraps the decoding result and leaves the optional, so a missing key is a success
  // holding nothing.
  EXPECT_EQ(optional_string(json::object(), "accountId", cmd).value(), std::nullopt);
  EXPECT_EQ(optional_string(json{{"accountId", nullptr}}, "accountId", cmd).value(), std::nullopt);
  EXPECT_EQ(optional_string(json{{"accountId", "a1"}}, "accountId", cmd).value(), "a1");
  // Optional covers only a missing or null key; a value of another type is still an error, not an
  // empty result.
  EXPECT_FALSE(optional_string(json{{"accountId", 7}}, "accountId", cmd));
  EXPECT_TRUE(required_object(json{{"notification", json::object()}}, "notification", "x"));
  // Messages call a JSON array a sequence and an object a map.
  EXPECT_EQ(required_object(json{{"notification", json::array()}}, "notification", "x").error(),
            "invalid args `notification` for command `x`: invalid type: sequence, expected a map");
}

// What the framework's operations say about a key they decode themselves,
// and about arguments that are not an object: the same message shape.
TEST(Arguments, RefusalsOfOperations) {
  // refusal returns the message alone and looks the key up itself, choosing between "missing
  // required key" and a description of the value found.
  EXPECT_EQ(args::refusal(json::object(), "rid", "menu.popup", "a resource id"),
            "invalid args `rid` for command `menu.popup`: missing required key rid");
  EXPECT_EQ(args::refusal(json{{"rid", nullptr}}, "rid", "menu.popup", "a resource id"),
            "invalid args `rid` for command `menu.popup`: missing required key rid");
  EXPECT_EQ(args::refusal(json{{"rid", -2}}, "rid", "menu.popup", "a resource id"),
            "invalid args `rid` for command `menu.popup`: invalid value: integer `-2`, expected a resource id");
  // With no key to blame, the message drops the key and describes the whole arguments value.
  EXPECT_EQ(args::not_an_object(json::array(), "event.emit"),
            "invalid args for command `event.emit`: invalid type: sequence, expected a map");
}

// One decoder, three wordings of the same mistake.
TEST(Arguments, Wordings) {
  const json wrong{{"name", 7}};
  EXPECT_EQ(args::string("name")(wrong, "op").error(),
            "invalid args `name` for command `op`: invalid value: integer `7`, expected a string");
  EXPECT_EQ(args::string("name", type)(wrong, "op").error(),
            "invalid args `name` for command `op`: invalid type: integer `7`, expected a string");
  // The plain wording names neither the value found nor its type, so a wrong type and a missing
  // key give the same text.
  EXPECT_EQ(args::string("name", args::Wording::plain)(wrong, "lantern_greet").error(),
            "invalid args for command lantern_greet: name must be a string");
  EXPECT_EQ(args::string("name", args::Wording::plain)(json::object(), "lantern_greet").error(),
            "invalid args for command lantern_greet: name must be a string");
  // The framework's and the shell's unsigned integers are the same integers.
  for (const auto wording : {args::Wording::value, type}) {
    // The decoder is kept and called several times, as the arguments and the command are supplied
    // only at each call.
    const auto decoder = args::unsigned_integer("rid", "a resource id", wording);
    EXPECT_EQ(decoder(json{{"rid", 3}}, "op").value(), 3u);
    EXPECT_EQ(decoder(json{{"rid", json::parse("18446744073709551615")}}, "op").value(), UINT64_MAX);
    // The range error reads the same in both wordings, so a single expected text serves both
    // passes of the loop.
    EXPECT_EQ(decoder(json{{"rid", -1}}, "op").error(),
              "invalid args `rid` for command `op`: invalid value: integer `-1`, expected a resource id");
    EXPECT_FALSE(decoder(json{{"rid", 3.0}}, "op"));
  }
}

TEST(Arguments, DecodersDescribeThemselves) {
  EXPECT_EQ(args::string("path").describe().presence, "required");
  // The default given to string_or is quoted in the description, so changing it changes this text.
  EXPECT_EQ(args::string_or("ext", ".txt").describe().presence, "optional, default `.txt`");
  // describe() needs no arguments to decode: key and expected return the texts the decoder was
  // built with.
  const auto epoch = args::unsigned_integer("epoch", "u64", type).describe();
  EXPECT_EQ(epoch.key, "epoch");
  EXPECT_EQ(epoch.expected, "u64");
  EXPECT_EQ(args::optional_string("accountId").describe().presence, "optional, may be null");
}

}  // namespace
