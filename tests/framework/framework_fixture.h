#pragma once
// An application of the framework alone on the headless backend: settings of
// its own (a name, identifier and access rules that are none of the
// product's), built with the framework's AppBuilder and driven by the test.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shellkit/app/app_settings.h"
#include "shellkit/builder/app_builder.h"
#include "shellkit/headless/headless_backend.h"
#include "shellkit/operations/catalog.h"
#include "tests/support/page_replies.h"

namespace shellkit::testing {

// The fixture's own operations (a test registers the rows that serve them).
inline constexpr std::string_view fixture_command = "fixture_echo";
inline constexpr std::string_view fixture_later_command = "fixture_echo_later";

// The fixture's page in the main window may use the application facts, the
// event bus and its own command; no other window and no remote page may do
// anything.
inline constexpr std::string_view fixture_capability = R"({
  "identifier": "fixture",
  "windows": ["main"],
  "local": true,
  "remote": [],
  "permissions": ["app:default", "event:default", "allow-echo"]
})";

inline const std::array fixture_permissions = {Permission{"allow-echo", {fixture_command, fixture_later_command}}};

inline Settings fixture_settings() {
  auto rules = parse_capability(fixture_capability, fixture_permissions);
  EXPECT_TRUE(rules) << rules.error();
  Settings s;
  s.product_name = "Fixture";
  s.version = "3.1.4";
  s.identifier = "org.example.Fixture";
  s.package_name = "fixture";
  s.local_scheme = "fixture";
  s.page_api_name = "__FIXTURE_IPC";
  if (rules) {
    s.capability = std::move(*rules);
  }
  return s;
}

class FrameworkTest : public ::testing::Test {
 protected:
  static constexpr std::string_view main_url = "fixture://localhost/index.html";

  // Builds the fixture's application (with what `add` registers, and the
  // settings as `adjust` changes them), whose set-up step opens the main
  // window on the local page, and runs it.
  void start(std::function<void(AppBuilder&)> add = {}, std::function<void(Settings&)> adjust = {}) {
    auto settings = fixture_settings();
    if (adjust) {
      adjust(settings);
    }
    auto owned = std::make_unique<headless::HeadlessBackend>(pool_workers);
    backend = owned.get();
    driver = &owned->driver();
    AppBuilder builder;
    if (add) {
      add(builder);
    }
    builder.setup([size = main_size](const AppHandle& built) -> Status {
      WindowSpec blueprint;
      blueprint.label = "main";
      blueprint.url = std::string(main_url);
      blueprint.title = "Fixture";
      blueprint.inner_size = size;
      if (auto window = built->create_window(blueprint, {}); !window) {
        return std::unexpected(window.error());
      }
      return {};
    });
    auto made = builder.build(std::move(settings), std::move(owned));
    ASSERT_TRUE(made) << made.error();
    app = *made;
    app->set_error_stream(errors);
    status = app->run({});
  }

  void TearDown() override { app.reset(); }

  headless::HeadlessBackend* backend = nullptr;
  headless::HeadlessDriver* driver = nullptr;
  AppHandle app;
  std::ostringstream errors;
  int status = -1;
  LogicalSize main_size{640, 480};  // the main window's inner size
  headless::HeadlessBackend::Workers pool_workers = headless::HeadlessBackend::Workers::on_loop;
};

}  // namespace shellkit::testing
