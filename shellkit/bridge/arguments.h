#pragma once
// Decoding of the arguments a page sends with a call: one family of
// decoders for every operation, the framework's, the services' and an
// application's own. Every refusal is the one invalid-arguments message:
//   invalid args `<key>` for command `<command>`: <decoder message>
// where an absent (or null, for a required key) key reads "missing required
// key <key>", and a value of the wrong kind names what it is and what was
// wanted, in the wording its decoder was given (Wording). A decoder also
// describes itself (Description), for the page API reference.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shellkit::arguments {

template <typename T>
using Decoded = std::expected<T, std::string>;

// How a decoder words a value it does not take. A negative integer where an
// unsigned one is wanted is always "invalid value" (the JSON type is right,
// the value is not), except in the plain wording.
enum class Wording {
  // "invalid value: <what it is>, expected <what was wanted>": the framework's operations.
  value,
  // "invalid type: <what it is>, expected <what was wanted>": the shell's own commands.
  type,
  // "invalid args for command <command>: <key> must be <what was wanted>",
  // for an absent key too: the example program's command.
  plain,
};

// What one argument of an operation is, as the page API reference lists it.
struct Description {
  std::string_view key;
  std::string_view expected;  // "a string", "u64", "a resource id"
  std::string presence;       // "required", "optional", "optional, default `…`", "optional, may be null"
  Wording wording = Wording::value;
};

// The message for a key whose value the decoder rejected.
std::string invalid(std::string_view key, std::string_view command, std::string_view message);

// The message for args[key] when it is not what the operation takes: the
// missing-key message when absent or null, otherwise the value as the
// decoder names it and `expected` ("a string", "a resource id"), worded as
// `wording` says.
std::string refusal(const nlohmann::json& args, std::string_view key, std::string_view command,
                    std::string_view expected, Wording wording = Wording::value);

// The refusal of a value of the wrong kind for the described argument, with
// `what` in place of the decoder's name for the value ("integer `7`").
std::string refusal_form(const Description& argument, std::string_view command, std::string_view what);

// The message for arguments that are not an object at all; the second form
// has `what` in place of the decoder's name for them.
std::string not_an_object(const nlohmann::json& args, std::string_view command);
std::string not_an_object_form(std::string_view command, std::string_view what);

// The decoders. Each reads args[key] of a call and refuses it with the
// message above; `expected` names what the operation takes.

// A string; absent or null is refused.
struct String {
  std::string_view key;
  Wording wording = Wording::value;
  Decoded<std::string> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
};
// A string, or `fallback` when absent or null.
struct StringOr {
  std::string_view key;
  std::string_view fallback;
  Wording wording = Wording::value;
  Decoded<std::string> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
};
// A string, or no value when absent or null.
struct OptionalString {
  std::string_view key;
  Wording wording = Wording::value;
  Decoded<std::optional<std::string>> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
};
// A JSON integer from 0 to 2^64-1.
struct Unsigned {
  std::string_view key;
  std::string_view expected;
  Wording wording = Wording::value;
  Decoded<std::uint64_t> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
};
struct Boolean {
  std::string_view key;
  Wording wording = Wording::value;
  Decoded<bool> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
};
// Any JSON number.
struct Number {
  std::string_view key;
  Decoded<double> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
};
struct Strings {
  std::string_view key;
  Decoded<std::vector<std::string>> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
};
// A JSON object (a copy: the operation may keep it past the call).
struct Object {
  std::string_view key;
  Wording wording = Wording::value;
  Decoded<nlohmann::json> operator()(const nlohmann::json& args, std::string_view command) const;
  Description describe() const;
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
  Description describe() const;
};

inline String string(std::string_view key, Wording wording = Wording::value) { return {key, wording}; }
inline StringOr string_or(std::string_view key, std::string_view fallback) { return {key, fallback}; }
inline OptionalString optional_string(std::string_view key, Wording wording = Wording::value) { return {key, wording}; }
inline Unsigned unsigned_integer(std::string_view key, std::string_view expected = "an unsigned integer",
                                 Wording wording = Wording::value) {
  return {key, expected, wording};
}
inline Boolean boolean(std::string_view key, Wording wording = Wording::value) { return {key, wording}; }
inline Number number(std::string_view key) { return {key}; }
inline Strings strings(std::string_view key) { return {key}; }
inline Object object(std::string_view key, Wording wording = Wording::value) { return {key, wording}; }
inline Value value(std::string_view key, bool (*accepts)(const nlohmann::json&), std::string_view expected) {
  return {key, accepts, expected};
}
inline Value optional_value(std::string_view key, bool (*accepts)(const nlohmann::json&), std::string_view expected) {
  return {key, accepts, expected, true};
}

}  // namespace shellkit::arguments
