// The window group's queries, answered from the window and the desktop around it.

#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

// Sets the state of the main window and its desktop through the driver, then asks for it back
// through the window calls a page uses. Flags, theme, cursor and displays are taken in turn, and a
// question with no answer, such as a point on no display, gives null rather than an error.
TEST_F(FrameworkOperationsTest, WindowQueriesAskTheWindow) {
  auto* main = driver->window("main");
  main->traits = {.fullscreen = true,
                  .always_on_top = true,
                  .decorated = false,
                  .resizable = false,
                  .maximizable = false,
                  .minimizable = false,
                  .closable = false,
                  .enabled = false};
  // These are the opposites of the default traits, so the second pass can expect each value
  // negated. A query with a fixed answer would fail one of the two passes.
  const std::pair<const char*, bool> flags[] = {
      {"window.is_fullscreen", true}, {"window.is_always_on_top", true}, {"window.is_decorated", false},
      {"window.is_resizable", false}, {"window.is_maximizable", false},  {"window.is_minimizable", false},
      {"window.is_closable", false},  {"window.is_enabled", false},
  };
  for (const auto& [op, expected] : flags) {
    EXPECT_EQ(ok(call(op, json::object())), expected) << op;
  }
  main->traits = {};
  for (const auto& [op, expected] : flags) {
    EXPECT_EQ(ok(call(op, json::object())), !expected) << op;
  }

  EXPECT_EQ(ok(call("window.theme", json::object())), "light");
  driver->set_theme(Theme::dark);
  EXPECT_EQ(ok(call("window.theme", json::object())), "dark");

  // Negative coordinates are valid and must keep their sign.
  driver->set_cursor_position({2100, -40});
  EXPECT_EQ(ok(call("window.cursor_position", json::object())), (json{{"x", 2100}, {"y", -40}}));
  EXPECT_EQ(ok(call("window.activity_name", json::object())), nullptr);
  EXPECT_EQ(ok(call("window.scene_identifier", json::object())), nullptr);

  // Two displays side by side; the window mostly on the right one.
  driver->set_displays({{"left", {0, 0, 1920, 1080}, 1.0}, {"right", {1920, 0, 2560, 1440}, 2.0}}, 0);
  driver->user_move("main", {1500, 100});
  // A window 1200 wide at x 1500 reaches 2700, with 420 on the left display and 780 on the right.
  const json current = ok(call("window.current_monitor", json::object()));
  EXPECT_EQ(current["name"], "right") << current.dump();
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 5}, {"y", 5}}))["name"], "left");
  // The left display covers x 0 to 1919, so 1920 is the right one's first column, and 1439 is its
  // last row.
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 1920}, {"y", 1439}}))["name"], "right");
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", -1}, {"y", 5}})), nullptr);
  // Far beyond any integer coordinate, yet still a number, so it is answered like any point off
  // the displays.
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 1e300}, {"y", 5}})), nullptr);
  EXPECT_TRUE(error(call("window.monitor_from_point", {{"x", "5"}, {"y", 5}})).starts_with("invalid args `x`"));
  driver->user_move("main", {-5000, -5000});
  EXPECT_EQ(ok(call("window.current_monitor", json::object())), nullptr);
}

}  // namespace
}  // namespace shellkit::testing
