// The web-view group: the web view's own area, and the developer tools where
// the settings allow them.

#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

TEST_F(FrameworkOperationsTest, WebViewAnswersItsOwnArea) {
  driver->window("main")->web_view = Rect{0, 28, 1200, 792};
  EXPECT_EQ(ok(call("webview.position", json::object())), (json{{"x", 0}, {"y", 28}}));
  EXPECT_EQ(ok(call("webview.size", json::object())), (json{{"width", 1200}, {"height", 792}}));
  EXPECT_EQ(ok(call("window.inner_size", json::object())), (json{{"width", 1200}, {"height", 820}}));
}

TEST_F(FrameworkOperationsTest, DeveloperToolsOpenOnlyWhereTheSettingsAllowThem) {
  // Settings without developer tools (the settings' default).
  app.reset();
  start_granted([](Settings& settings) { settings.developer_tools = false; });
  EXPECT_FALSE(driver->window("main")->blueprint.developer_tools);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(driver->window("main")->developer_tools_toggles, 0);

  app.reset();
  start_granted([](Settings& settings) { settings.developer_tools = true; });
  EXPECT_TRUE(driver->window("main")->blueprint.developer_tools);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(driver->window("main")->developer_tools_toggles, 2);
}

}  // namespace
}  // namespace shellkit::testing
