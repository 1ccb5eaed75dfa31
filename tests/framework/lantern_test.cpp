// The example program, Lantern, on the headless backend: its page's call of
// its command is answered, its menu item sends the page its event, and what
// the page reports is printed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "examples/lantern/lantern.h"
#include "shellkit/headless/headless_backend.h"
#include "tests/framework/framework_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

class LanternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto settings = lantern::settings();
    ASSERT_TRUE(settings) << settings.error();
    auto owned = std::make_unique<headless::HeadlessBackend>();
    backend = owned.get();
    driver = &owned->driver();
    AppBuilder builder;
    lantern::register_parts(builder);
    auto made = builder.build(std::move(*settings), std::move(owned));
    ASSERT_TRUE(made) << made.error();
    app = *made;
    ASSERT_EQ(app->run({}), 0);
    ASSERT_NE(driver->window("main"), nullptr);
  }

  headless::HeadlessBackend* backend = nullptr;
  headless::HeadlessDriver* driver = nullptr;
  AppHandle app;
};

TEST_F(LanternTest, ThePageIsTheLocalOneAndItsGreetingIsAnswered) {
  EXPECT_EQ(driver->window("main")->blueprint.url, "lantern://localhost/index.html");
  EXPECT_EQ(ok(driver->call("main", lantern::greet_command, {{"name", "page"}})), "Hello, page!");
  EXPECT_EQ(error(driver->call("main", lantern::greet_command, {{"name", 7}})),
            "invalid args for command lantern_greet: name must be a string");
  // Its rules grant nothing else.
  EXPECT_EQ(error(driver->call("main", "app.name", json::object())), "Command app.name not allowed by ACL");
}

TEST_F(LanternTest, TheMenuItemSendsThePageItsEvent) {
  const auto& menu = driver->menu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->submenus.size(), 1u);
  driver->page_listen("main", "lantern-menu");
  driver->choose_menu_item(lantern::greet_item);
  backend->drain();
  const auto events = driver->page_events("main", "lantern-menu");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], (json{{"greeting", "Hello from the menu"}}));
}

TEST_F(LanternTest, WhatThePageReportsIsPrinted) {
  ::testing::internal::CaptureStdout();
  driver->page_emit("main", "lantern-page-report", R"({"what":"answer","text":"Hello, page!"})");
  backend->drain();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "page reported: {\"what\":\"answer\",\"text\":\"Hello, page!\"}\n");
}

}  // namespace
}  // namespace shellkit::testing
