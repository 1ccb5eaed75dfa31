// The window-state file across a run: what the shell writes back when it
// quits, with the records of windows that are not open, hidden and moved ones.

#include "tests/headless/shell_fixture.h"

#include <fstream>

#include "shellkit/services/window_state.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

class WindowStateTest : public ShellTest {
 protected:
  void write_state(const json& doc) {
    std::filesystem::create_directories(config_dir());
    std::ofstream(config_dir() / shellkit::services::WindowState::file_name) << doc.dump(2);
  }
  json saved() const {
    std::ifstream in(config_dir() / shellkit::services::WindowState::file_name);
    return json::parse(in);
  }
  static json record(int x, int y, int width, int height, int prev_x, int prev_y, bool maximized = false,
                     bool visible = true, bool decorated = true, bool fullscreen = false) {
    return {{"width", width},
            {"height", height},
            {"x", x},
            {"y", y},
            {"prev_x", prev_x},
            {"prev_y", prev_y},
            {"maximized", maximized},
            {"visible", visible},
            {"decorated", decorated},
            {"fullscreen", fullscreen}};
  }
  const std::vector<shellkit::Display> display{{"screen", shellkit::Rect{0, 0, 2560, 1440}, 1.0}};
};

TEST_F(WindowStateTest, OtherLabelsRecordsAreWrittenBackUnchanged) {
  const json others = {
      {"torn-closed", record(1300, 40, 900, 700, 1280, 30)},
      {"torn-maximized", record(-20, 7, 1024, 768, 3, 4, true, false, false, true)},
      {"settings", record(0, 0, 1, 1, -5, -6)},
  };
  json file = others;
  file["main"] = record(100, 100, 1200, 820, 90, 90);
  write_state(file);
  start([&](auto& b) { b.set_displays(display, 0); });
  driver->user_move("main", {300, 200});
  backend->quit(0);
  const auto written = saved();
  for (const auto& [label, value] : others.items()) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(written.contains(label));
    EXPECT_EQ(written[label], value);
  }
  EXPECT_EQ(written["main"]["x"], 300);
}

// A main window hidden (Hide in the menu, the close button) when the shell
// quits keeps the geometry it had: the next start brings it back there.
TEST_F(WindowStateTest, HiddenMainWindowsGeometryIsSavedAtQuit) {
  start([&](auto& b) { b.set_displays(display, 0); });
  driver->user_move("main", {400, 300});
  driver->user_resize("main", {1000, 700});
  ASSERT_TRUE(app->get_window("main")->maximize());
  ASSERT_TRUE(app->get_window("main")->hide());
  backend->drain();
  ASSERT_FALSE(app->get_window("main")->is_visible().value_or(true));
  backend->quit(0);
  const auto main = saved()["main"];
  EXPECT_EQ(main["x"], 400);
  EXPECT_EQ(main["y"], 300);
  EXPECT_EQ(main["width"], 1000);
  EXPECT_EQ(main["height"], 700);
  EXPECT_EQ(main["maximized"], true);

  app.reset();
  start([&](auto& b) { b.set_displays(display, 0); });
  const auto* w = driver->window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->maximized);
  EXPECT_EQ(w->size, (shellkit::Size{1000, 700}));
}

// Where the shell places windows (X11), each move keeps the position before
// it as prev_x/prev_y: a maximized window comes back where it was before.
TEST_F(WindowStateTest, MovesShiftThePreviousPosition) {
  write_state({{"main", record(100, 110, 1200, 820, 1, 2)}});
  start([&](auto& b) { b.set_displays(display, 0); });
  driver->user_move("main", {200, 210});
  driver->user_move("main", {300, 310});
  backend->quit(0);
  const auto main = saved()["main"];
  EXPECT_EQ(main["prev_x"], 200);
  EXPECT_EQ(main["prev_y"], 210);
  EXPECT_EQ(main["x"], 300);
  EXPECT_EQ(main["y"], 310);
}

}  // namespace
}  // namespace kestrune::testing
