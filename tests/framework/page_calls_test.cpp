// Page calls on an application of the framework alone: its own identity,
// its access rules' refusals, and its own command, answered inline or from
// the application's pool (which runs on the headless loop, in virtual time).

#include <thread>

#include "tests/framework/framework_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

TEST_F(FrameworkTest, TheApplicationFactsAreTheFixturesOwn) {
  start();
  ASSERT_EQ(status, 0) << errors.str();
  EXPECT_EQ(ok(driver->call("main", "app.name", json::object())), "Fixture");
  EXPECT_EQ(ok(driver->call("main", "app.version", json::object())), "3.1.4");
  EXPECT_EQ(ok(driver->call("main", "app.identifier", json::object())), "org.example.Fixture");
  EXPECT_EQ(driver->window("main")->blueprint.page_api_name, "__FIXTURE_IPC");
}

TEST_F(FrameworkTest, WhatTheRulesDoNotGrantIsRefused) {
  start();
  ASSERT_EQ(status, 0) << errors.str();
  // Not granted to the fixture's page (the framework knows it).
  EXPECT_EQ(error(driver->call("main", "os.platform", json::object())), "Command os.platform not allowed by ACL");
  // Another window, made directly: the rules name only main.
  WindowSpec blueprint;
  blueprint.label = "other";
  blueprint.url = std::string(main_url);
  ASSERT_TRUE(app->create_window(blueprint, {}));
  EXPECT_EQ(error(driver->call("other", "app.name", json::object())), "Command app.name not allowed by ACL");
}

// The application's own operations are rows like the framework's: one
// answered on the UI thread, one from a task of the application's pool,
// which runs when the loop does, not inside the call.
std::thread::id echo_ran_on;
const Operation fixture_operations[] = {
    operation(
        fixture_command, "allow-echo",
        [](const PageCall& c, const std::string& text) {
          echo_ran_on = std::this_thread::get_id();
          c.responder().resolve(text);
        },
        arguments::string_or("text", "")),
    operation(
        fixture_later_command, "allow-echo",
        [](const PageCall& c, const std::string& text) {
          echo_ran_on = std::this_thread::get_id();
          c.responder().resolve("later: " + text);
        },
        arguments::string_or("text", ""))
        .runs_on(Execution::async_runtime),
};

TEST_F(FrameworkTest, TheApplicationsOwnOperationsAreAnsweredInlineOrFromItsPool) {
  start([](AppBuilder& builder) { builder.operations(fixture_operations); });
  ASSERT_EQ(status, 0) << errors.str();
  EXPECT_EQ(ok(driver->call("main", fixture_command, {{"text", "now"}})), "now");
  EXPECT_EQ(echo_ran_on, std::this_thread::get_id());
  EXPECT_EQ(error(driver->call("main", fixture_command, {{"text", 7}})),
            "invalid args `text` for command `fixture_echo`: invalid value: integer `7`, expected a string");

  echo_ran_on = {};
  const auto id = driver->invoke("main", fixture_later_command, {{"text", "soon"}});
  EXPECT_FALSE(driver->reply("main", id));
  EXPECT_EQ(echo_ran_on, std::thread::id());
  backend->drain();
  EXPECT_EQ(ok(driver->reply("main", id)), "later: soon");
  EXPECT_EQ(echo_ran_on, std::this_thread::get_id());  // the loop's thread: the test's
}

}  // namespace
}  // namespace shellkit::testing
