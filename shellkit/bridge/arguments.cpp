/*
 * Turns the arguments of a page's call into C++ values, or into the text that tells the page what
 * was wrong. A decoder looks its key up, tests the JSON type and returns either the converted
 * value or the message built by refusal, which goes through refusal_form and invalid. The describe
 * methods return the key, expected text and wording that the refusals use, so the two must be
 * changed together. Nothing is kept between calls except one constant null.
 */
#include "shellkit/bridge/arguments.h"

namespace shellkit::arguments {

using json = nlohmann::json;

namespace {

// How the decoder names a JSON value it did not expect.
std::string describe(const json& value) {
  // Scalars are shown with their value, containers by kind alone, so a large array or object is
  // not echoed. A string keeps the quotes and escapes of its JSON form: abc reads as string "abc",
  // and 7 as integer `7`.
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// The value under key, or nullptr when absent or null.
const json* present(const json& args, std::string_view key) {
  // find gives end() for a value that is not an object, so every key then counts as absent. The
  // pointer returned points into args and is good only while args is unchanged.
  const auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

constexpr std::string_view required = "required";

}  // namespace

std::string invalid(std::string_view key, std::string_view command, std::string_view message) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += message;
  return text;
}

std::string refusal_form(const Description& argument, std::string_view command, std::string_view what) {
  // The plain wording leaves `what` out. With key name, command greet and expected "a string" it
  // reads: invalid args for command greet: name must be a string.
  if (argument.wording == Wording::plain) {
    std::string text = "invalid args for command ";
    text += command;
    text += ": ";
    text += argument.key;
    text += " must be ";
    text += argument.expected;
    return text;
  }
  const std::string_view word = argument.wording == Wording::type ? "invalid type: " : "invalid value: ";
  return invalid(argument.key, command,
                 std::string(word) + std::string(what) + ", expected " + std::string(argument.expected));
}

std::string refusal(const json& args, std::string_view key, std::string_view command, std::string_view expected,
                    Wording wording) {
  const json* value = present(args, key);
  // The plain wording has no missing-key message, so an absent key goes on to refusal_form. The
  // empty text passed there in place of a description is not printed by that wording.
  if (value == nullptr && wording != Wording::plain) {
    return invalid(key, command, "missing required key " + std::string(key));
  }
  return refusal_form(Description{key, expected, {}, wording}, command, value != nullptr ? describe(*value) : "");
}

std::string not_an_object(const json& args, std::string_view command) {
  // A page that sends [1] is told "invalid type: sequence, expected a map".
  return not_an_object_form(command, describe(args));
}

std::string not_an_object_form(std::string_view command, std::string_view what) {
  std::string text = "invalid args for command `";
  text += command;
  text += "`: invalid type: ";
  text += what;
  text += ", expected a map";
  return text;
}

Decoded<std::string> String::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  if (value == nullptr || !value->is_string()) {
    return std::unexpected(refusal(args, key, command, "a string", wording));
  }
  return value->get<std::string>();
}

Description String::describe() const { return {key, "a string", std::string(required), wording}; }

Decoded<std::string> StringOr::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  // Only absence or null selects the fallback. A value of another type, such as 5, is refused
  // below and not replaced silently.
  if (value == nullptr) {
    return std::string(fallback);
  }
  if (!value->is_string()) {
    return std::unexpected(refusal(args, key, command, "a string", wording));
  }
  return value->get<std::string>();
}

Description StringOr::describe() const {
  return {key, "a string", "optional, default `" + std::string(fallback) + "`", wording};
}

Decoded<std::optional<std::string>> OptionalString::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  if (value == nullptr) {
    // An empty optional inside a successful result: the caller must tell it apart from the error
    // case, which is a refusal.
    return std::optional<std::string>();
  }
  if (!value->is_string()) {
    return std::unexpected(refusal(args, key, command, "a string", wording));
  }
  return std::optional<std::string>(value->get<std::string>());
}

Description OptionalString::describe() const { return {key, "a string", "optional, may be null", wording}; }

Decoded<std::uint64_t> Unsigned::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  // This branch covers the whole unsigned range, including values above 2^63-1 that a signed read
  // could not hold.
  if (value != nullptr && value->is_number_unsigned()) {
    return value->get<std::uint64_t>();
  }
  // The library also stores non-negative integers as signed when they were built from signed C++
  // values. Unsigned ones have returned already, so the signed read here cannot wrap.
  if (value != nullptr && value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  // A negative integer is of the right JSON type, with a value out of range.
  const bool negative = value != nullptr && value->is_number_integer();
  // With the type wording, -1 gives "invalid value: integer `-1`" while 1.5 gives "invalid type:
  // floating point `1.5`". A float is refused even when whole, as 1.0 is.
  return std::unexpected(
      refusal(args, key, command, expected, negative && wording == Wording::type ? Wording::value : wording));
}

Description Unsigned::describe() const { return {key, expected, std::string(required), wording}; }

Decoded<bool> Boolean::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  if (value == nullptr || !value->is_boolean()) {
    return std::unexpected(refusal(args, key, command, "a boolean", wording));
  }
  return value->get<bool>();
}

Description Boolean::describe() const { return {key, "a boolean", std::string(required), wording}; }

Decoded<double> Number::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  // Integers pass too and are converted to double, so those beyond 2^53 may be rounded.
  if (value == nullptr || !value->is_number()) {
    return std::unexpected(refusal(args, key, command, "a number"));
  }
  return value->get<double>();
}

Description Number::describe() const { return {key, "a number", std::string(required)}; }

Decoded<std::vector<std::string>> Strings::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  if (value == nullptr || !value->is_array()) {
    return std::unexpected(refusal(args, key, command, "an array of strings"));
  }
  std::vector<std::string> out;
  for (const auto& part : *value) {
    // One element of another type refuses the whole array, and the message names the array, not
    // the element: ["a", 1] reads as "sequence". An empty array gives an empty vector.
    if (!part.is_string()) {
      return std::unexpected(refusal(args, key, command, "an array of strings"));
    }
    out.push_back(part.get<std::string>());
  }
  return out;
}

Description Strings::describe() const { return {key, "an array of strings", std::string(required)}; }

Decoded<json> Object::operator()(const json& args, std::string_view command) const {
  const json* value = present(args, key);
  if (value == nullptr || !value->is_object()) {
    return std::unexpected(refusal(args, key, command, "a map", wording));
  }
  return *value;
}

Description Object::describe() const { return {key, "a map", std::string(required), wording}; }

Decoded<std::reference_wrapper<const json>> Value::operator()(const json& args, std::string_view command) const {
  // Static, because the caller receives a reference that must outlive this call.
  static const json absent;
  // Looked up directly and not through present, so that an explicit null reaches `accepts`, which
  // may take it. An absent key with absent_is_null set skips `accepts` altogether.
  const auto it = args.find(key);
  if (it == args.end() && absent_is_null) {
    return std::cref(absent);
  }
  if (it == args.end() || !accepts(*it)) {
    return std::unexpected(refusal(args, key, command, expected));
  }
  return std::cref(*it);
}

Description Value::describe() const { return {key, expected, absent_is_null ? "optional" : std::string(required)}; }

}  // namespace shellkit::arguments
