#pragma once
// What a page's call was answered, for the tests: its value, or its error
// text; a failure of the test when the answer was the other one or none.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace shellkit::testing {

inline nlohmann::json ok(const std::optional<nlohmann::json>& reply) {
  if (!reply || !reply->value("ok", false)) {
    ADD_FAILURE() << "expected a successful reply, got " << (reply ? reply->dump() : "none");
    return nullptr;
  }
  return reply->at("value");
}

inline std::string error(const std::optional<nlohmann::json>& reply) {
  if (!reply || reply->value("ok", true)) {
    ADD_FAILURE() << "expected an error reply, got " << (reply ? reply->dump() : "none");
    return {};
  }
  return reply->at("error").get<std::string>();
}

}  // namespace shellkit::testing
