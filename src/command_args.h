#pragma once
// Decoding of a command's page-supplied arguments. Every failure is the
// framework's invalid-arguments message:
//   invalid args `<key>` for command `<command>`: <decoder message>
// where an absent key reads "missing required key <key>" and a value of the
// wrong JSON type "invalid type: <what it is>, expected <what was wanted>".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune::args {

std::expected<bool, std::string> required_bool(const nlohmann::json& args, std::string_view key,
                                               std::string_view command);
std::expected<std::uint64_t, std::string> required_u64(const nlohmann::json& args, std::string_view key,
                                                       std::string_view command);
// Absent or null is "no value".
std::expected<std::optional<std::string>, std::string> optional_string(const nlohmann::json& args,
                                                                       std::string_view key,
                                                                       std::string_view command);
std::expected<nlohmann::json, std::string> required_object(const nlohmann::json& args, std::string_view key,
                                                           std::string_view command);

// The message for a key whose value the decoder rejected.
std::string invalid(std::string_view key, std::string_view command, std::string_view message);

}  // namespace kestrune::args
