#pragma once
// Lantern's settings and parts, apart from its main.cpp so that its
// headless test builds the same program on the headless backend.

#include <expected>
#include <string>
#include <string_view>

#include "shellkit/app/app_settings.h"
#include "shellkit/builder/app_builder.h"

namespace lantern {

constexpr std::string_view name = "Lantern";
constexpr std::string_view identifier = "org.example.Lantern";
constexpr std::string_view local_scheme = "lantern";
constexpr std::string_view greet_command = "lantern_greet";
constexpr std::string_view greet_item = "lantern.greet";

std::expected<shellkit::Settings, std::string> settings();
// The command, the set-up step and the menu's handler.
void register_parts(shellkit::AppBuilder& builder);

}  // namespace lantern
