#include "shellkit/bridge/arguments.h"

namespace shellkit::arguments {

using json = nlohmann::json;

namespace {

// How the decoder names a JSON value it did not expect.
std::string describe(const json& value) {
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

// The value under key, or the missing-key message. Null counts as absent for
// required keys.
std::expected<const json*, std::string> required(const json& args, std::string_view key, std::string_view command) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) {
    return std::unexpected(invalid(key, command, "missing required key " + std::string(key)));
  }
  return &*it;
}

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

std::string refusal(const json& args, std::string_view key, std::string_view command, std::string_view expected) {
  const auto value = required(args, key, command);
  if (!value) {
    return value.error();
  }
  return invalid(key, command, "invalid value: " + describe(**value) + ", expected " + std::string(expected));
}

std::string not_an_object(const json& args, std::string_view command) {
  std::string text = "invalid args for command `";
  text += command;
  text += "`: invalid type: ";
  text += describe(args);
  text += ", expected a map";
  return text;
}

std::expected<bool, std::string> required_bool(const json& args, std::string_view key, std::string_view command) {
  auto value = required(args, key, command);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (!(*value)->is_boolean()) {
    return std::unexpected(invalid(key, command, "invalid type: " + describe(**value) + ", expected a boolean"));
  }
  return (*value)->get<bool>();
}

std::expected<std::uint64_t, std::string> required_u64(const json& args, std::string_view key,
                                                       std::string_view command) {
  auto value = required(args, key, command);
  if (!value) {
    return std::unexpected(value.error());
  }
  const json& v = **value;
  if (v.is_number_unsigned()) {
    return v.get<std::uint64_t>();
  }
  if (v.is_number_integer()) {
    if (v.get<std::int64_t>() >= 0) {
      return static_cast<std::uint64_t>(v.get<std::int64_t>());
    }
    return std::unexpected(invalid(key, command, "invalid value: " + describe(v) + ", expected u64"));
  }
  return std::unexpected(invalid(key, command, "invalid type: " + describe(v) + ", expected u64"));
}

std::expected<std::optional<std::string>, std::string> optional_string(const json& args, std::string_view key,
                                                                       std::string_view command) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) {
    return std::optional<std::string>();
  }
  if (!it->is_string()) {
    return std::unexpected(invalid(key, command, "invalid type: " + describe(*it) + ", expected a string"));
  }
  return std::optional<std::string>(it->get<std::string>());
}

std::expected<json, std::string> required_object(const json& args, std::string_view key, std::string_view command) {
  auto value = required(args, key, command);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (!(*value)->is_object()) {
    return std::unexpected(invalid(key, command, "invalid type: " + describe(**value) + ", expected a map"));
  }
  return **value;
}

Decoded<std::string> String::operator()(const json& args, std::string_view command) const {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_string()) {
    return std::unexpected(refusal(args, key, command, "a string"));
  }
  return it->get<std::string>();
}

Decoded<std::string> StringOr::operator()(const json& args, std::string_view command) const {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) {
    return std::string(fallback);
  }
  if (!it->is_string()) {
    return std::unexpected(refusal(args, key, command, "a string"));
  }
  return it->get<std::string>();
}

Decoded<std::uint64_t> Unsigned::operator()(const json& args, std::string_view command) const {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number_unsigned()) {
    return std::unexpected(refusal(args, key, command, expected));
  }
  return it->get<std::uint64_t>();
}

Decoded<bool> Boolean::operator()(const json& args, std::string_view command) const {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_boolean()) {
    return std::unexpected(refusal(args, key, command, "a boolean"));
  }
  return it->get<bool>();
}

Decoded<double> Number::operator()(const json& args, std::string_view command) const {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_number()) {
    return std::unexpected(refusal(args, key, command, "a number"));
  }
  return it->get<double>();
}

Decoded<std::vector<std::string>> Strings::operator()(const json& args, std::string_view command) const {
  const auto it = args.find(key);
  if (it == args.end() || !it->is_array()) {
    return std::unexpected(refusal(args, key, command, "an array of strings"));
  }
  std::vector<std::string> out;
  for (const auto& part : *it) {
    if (!part.is_string()) {
      return std::unexpected(refusal(args, key, command, "an array of strings"));
    }
    out.push_back(part.get<std::string>());
  }
  return out;
}

Decoded<std::reference_wrapper<const json>> Value::operator()(const json& args, std::string_view command) const {
  static const json absent;
  const auto it = args.find(key);
  if (it == args.end() && absent_is_null) {
    return std::cref(absent);
  }
  if (it == args.end() || !accepts(*it)) {
    return std::unexpected(refusal(args, key, command, expected));
  }
  return std::cref(*it);
}

}  // namespace shellkit::arguments
