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
  EXPECT_EQ(ok(backend->call("main", "app.name", json::object())), "Fixture");
  EXPECT_EQ(ok(backend->call("main", "app.version", json::object())), "3.1.4");
  EXPECT_EQ(ok(backend->call("main", "app.identifier", json::object())), "org.example.Fixture");
  EXPECT_EQ(backend->window("main")->blueprint.page_api_name, "__FIXTURE_IPC");
}

TEST_F(FrameworkTest, WhatTheRulesDoNotGrantIsRefused) {
  start();
  ASSERT_EQ(status, 0) << errors.str();
  // Not granted to the fixture's page (the framework knows it).
  EXPECT_EQ(error(backend->call("main", "os.platform", json::object())), "Command os.platform not allowed by ACL");
  // Another window, made directly: the rules name only main.
  WindowSpec blueprint;
  blueprint.label = "other";
  blueprint.url = std::string(main_url);
  ASSERT_TRUE(app->create_window(blueprint, {}));
  EXPECT_EQ(error(backend->call("other", "app.name", json::object())), "Command app.name not allowed by ACL");
}

// The command answers on the UI thread, or from a task of the application's
// pool: the task runs when the loop does, not inside the call.
TEST_F(FrameworkTest, TheApplicationsOwnCommandIsAnsweredInlineOrFromItsPool) {
  std::thread::id ran_on;
  start([&](AppBuilder& builder) {
    builder.invoke_handler([&](const AppHandle& handle, const Invocation& call) {
      if (call.command != fixture_command) {
        return false;
      }
      if (!call.args.value("later", false)) {
        call.responder.resolve(call.args.value("text", ""));
        return true;
      }
      handle->async_runtime().spawn([&ran_on, call] {
        ran_on = std::this_thread::get_id();
        call.responder.resolve("later: " + call.args.value("text", ""));
      });
      return true;
    });
  });
  ASSERT_EQ(status, 0) << errors.str();
  EXPECT_EQ(ok(backend->call("main", fixture_command, {{"text", "now"}})), "now");

  const auto id = backend->invoke("main", fixture_command, {{"text", "soon"}, {"later", true}});
  EXPECT_FALSE(backend->reply("main", id));
  EXPECT_EQ(ran_on, std::thread::id());
  backend->drain();
  EXPECT_EQ(ok(backend->reply("main", id)), "later: soon");
  EXPECT_EQ(ran_on, std::this_thread::get_id());  // the loop's thread: the test's
}

}  // namespace
}  // namespace shellkit::testing
