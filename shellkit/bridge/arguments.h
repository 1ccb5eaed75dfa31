#pragma once
// Decoding of the arguments a page sends with a call, for the shell's own
// commands and the framework's operations alike. Every refusal is the one
// invalid-arguments message:
//   invalid args `<key>` for command `<command>`: <decoder message>
// where an absent key reads "missing required key <key>", a value of the
// wrong JSON type "invalid type: <what it is>, expected <what was wanted>"
// and a value of the right type out of range "invalid value: ...".

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shellkit::arguments {

std::expected<bool, std::string> required_bool(const nlohmann::json& args, std::string_view key,
                                               std::string_view command);
std::expected<std::uint64_t, std::string> required_u64(const nlohmann::json& args, std::string_view key,
                                                       std::string_view command);
// Absent or null is "no value".
std::expected<std::optional<std::string>, std::string> optional_string(const nlohmann::json& args, std::string_view key,
                                                                       std::string_view command);
std::expected<nlohmann::json, std::string> required_object(const nlohmann::json& args, std::string_view key,
                                                           std::string_view command);

// The message for a key whose value the decoder rejected.
std::string invalid(std::string_view key, std::string_view command, std::string_view message);

// The message for args[key] when it is not what the operation takes: the
// missing-key message when absent or null, otherwise the value as the
// decoder names it and `expected` ("a string", "a resource id").
std::string refusal(const nlohmann::json& args, std::string_view key, std::string_view command,
                    std::string_view expected);

// The message for arguments that are not an object at all.
std::string not_an_object(const nlohmann::json& args, std::string_view command);

// Decoders for the operation tables (operation.h): each reads args[key] of
// a call and refuses it with the message above, `expected` naming what the
// operation takes.
template <typename T>
using Decoded = std::expected<T, std::string>;

// A string; absent or null is refused.
struct String {
  std::string_view key;
  Decoded<std::string> operator()(const nlohmann::json& args, std::string_view command) const;
};
// A string, or `fallback` when absent or null.
struct StringOr {
  std::string_view key;
  std::string_view fallback;
  Decoded<std::string> operator()(const nlohmann::json& args, std::string_view command) const;
};
// A JSON unsigned integer.
struct Unsigned {
  std::string_view key;
  std::string_view expected;
  Decoded<std::uint64_t> operator()(const nlohmann::json& args, std::string_view command) const;
};
struct Boolean {
  std::string_view key;
  Decoded<bool> operator()(const nlohmann::json& args, std::string_view command) const;
};
// Any JSON number.
struct Number {
  std::string_view key;
  Decoded<double> operator()(const nlohmann::json& args, std::string_view command) const;
};
struct Strings {
  std::string_view key;
  Decoded<std::vector<std::string>> operator()(const nlohmann::json& args, std::string_view command) const;
};
// The value itself (not copied: it lives as long as the call's arguments)
// when present and `accepts` takes it; with `absent_is_null` an absent key
// reads as null.
struct Value {
  std::string_view key;
  bool (*accepts)(const nlohmann::json&);
  std::string_view expected;
  bool absent_is_null = false;
  Decoded<std::reference_wrapper<const nlohmann::json>> operator()(const nlohmann::json& args,
                                                                   std::string_view command) const;
};

inline String string(std::string_view key) { return {key}; }
inline StringOr string_or(std::string_view key, std::string_view fallback) { return {key, fallback}; }
inline Unsigned unsigned_integer(std::string_view key, std::string_view expected = "an unsigned integer") {
  return {key, expected};
}
inline Boolean boolean(std::string_view key) { return {key}; }
inline Number number(std::string_view key) { return {key}; }
inline Strings strings(std::string_view key) { return {key}; }
inline Value value(std::string_view key, bool (*accepts)(const nlohmann::json&), std::string_view expected) {
  return {key, accepts, expected};
}
inline Value optional_value(std::string_view key, bool (*accepts)(const nlohmann::json&), std::string_view expected) {
  return {key, accepts, expected, true};
}

}  // namespace shellkit::arguments
