#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shellkit {

// Parses JSON text, refusing a document in which any object names a key twice
// (the usual readers keep the last value silently). nullopt on any error.
std::optional<nlohmann::json> parse_json_unique_keys(std::string_view text);

}  // namespace shellkit
