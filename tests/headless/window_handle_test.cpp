// A window handle and the backend's window it holds: each handle drives its
// own window, and a handle outliving its window fails softly with the
// framework's text. The pages' menus reach the same objects.

#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

class WindowHandleTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    load("main", "https://kestrune.com/app");
    ASSERT_TRUE(open_site("torn-b"));
  }
};

TEST_F(WindowHandleTest, EachHandleDrivesItsOwnWindow) {
  const auto main = app->get_window("main");
  const auto site = app->get_window("torn-b");
  ASSERT_TRUE(main && site);
  driver->window("torn-b")->traits.fullscreen = true;
  driver->window("torn-b")->web_view = shellkit::Rect{0, 24, 800, 576};

  ASSERT_TRUE(main->set_zoom(1.5));
  ASSERT_TRUE(site->toggle_maximize());
  ASSERT_TRUE(site->start_dragging());
  EXPECT_DOUBLE_EQ(driver->window("main")->zoom, 1.5);
  EXPECT_DOUBLE_EQ(driver->window("torn-b")->zoom, 1.0);
  EXPECT_TRUE(driver->window("torn-b")->maximized);
  EXPECT_FALSE(driver->window("main")->maximized);
  EXPECT_EQ(main->title(), driver->window("main")->blueprint.title);
  EXPECT_TRUE(site->traits()->fullscreen);
  EXPECT_FALSE(main->traits()->fullscreen);
  EXPECT_EQ(site->web_view_bounds(), (shellkit::Rect{0, 24, 800, 576}));
  EXPECT_EQ(*site->url(), driver->window("torn-b")->url);
}

TEST_F(WindowHandleTest, AHandleOutlivingItsWindowFailsSoftly) {
  const auto site = app->get_window("torn-b");
  ASSERT_TRUE(site);
  driver->user_close("torn-b");
  backend->drain();
  ASSERT_EQ(driver->window("torn-b"), nullptr);
  EXPECT_FALSE(site->exists());
  const std::string gone = "the window no longer exists";
  EXPECT_EQ(site->url().error(), gone);
  EXPECT_EQ(site->show().error(), gone);
  EXPECT_EQ(site->set_zoom(2).error(), gone);
  EXPECT_EQ(site->title().error(), gone);
  EXPECT_EQ(site->traits().error(), gone);
  EXPECT_EQ(site->toggle_developer_tools().error(), gone);
  EXPECT_EQ(site->request_close().error(), gone);
  bool answered = false;
  site->check_responsive(std::chrono::milliseconds(10), [&](bool) { answered = true; });
  backend->advance(std::chrono::seconds(1));
  EXPECT_FALSE(answered);
  // The other window is untouched.
  EXPECT_TRUE(app->get_window("main")->url());
}

// What the framework shows in a window beside its page (the pages' menus)
// goes to that window's own object, and nowhere once the backend let it go.
TEST_F(WindowHandleTest, MenusGoToTheirOwnWindowObject) {
  const shellkit::WindowId site = driver->window("torn-b")->id;
  shellkit::Menu bar;
  shellkit::MenuItem item;
  item.id = "a";
  item.label = "A";
  bar.submenus.push_back(item);
  ASSERT_TRUE(app->on_backend_window(site, [&](shellkit::BackendWindow& w) { return w.set_window_menu(bar); }));
  ASSERT_TRUE(app->on_backend_window(site, [&](shellkit::BackendWindow& w) {
    return w.popup_menu(bar, shellkit::Position{3, 4});
  }));
  ASSERT_TRUE(driver->window("torn-b")->menu.has_value());
  EXPECT_EQ(driver->window("torn-b")->menu->submenus.at(0).label, "A");
  ASSERT_EQ(driver->window("torn-b")->popups.size(), 1u);
  EXPECT_EQ(driver->window("torn-b")->popups[0].at, (shellkit::Position{3, 4}));
  EXPECT_FALSE(driver->window("main")->menu.has_value());
  EXPECT_TRUE(driver->window("main")->popups.empty());
  ASSERT_TRUE(app->on_backend_window(site, [](shellkit::BackendWindow& w) { return w.set_window_menu(std::nullopt); }));
  EXPECT_FALSE(driver->window("torn-b")->menu.has_value());

  driver->user_close("torn-b");
  backend->drain();
  bool reached = false;
  const auto shown = app->on_backend_window(site, [&](shellkit::BackendWindow&) -> shellkit::Status {
    reached = true;
    return {};
  });
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "no such window");
  EXPECT_FALSE(reached);
}

TEST_F(WindowHandleTest, ACallThatEndsItsOwnWindowReturns) {
  const auto site = app->get_window("torn-b");
  ASSERT_TRUE(site);
  // The window goes inside the call (the headless window system closes at
  // once): the window object stays until the call has returned.
  EXPECT_TRUE(site->request_close());
  EXPECT_EQ(driver->window("torn-b"), nullptr);
  EXPECT_FALSE(site->exists());
  EXPECT_EQ(site->zoom().error(), "the window no longer exists");
}

}  // namespace
}  // namespace kestrune::testing
