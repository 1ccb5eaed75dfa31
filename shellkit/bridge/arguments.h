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
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace shellkit::arguments
