// The window factory: fixed settings, document-start scripts, placement of
// the main window, the target window of menu actions.

#include "tests/headless/shell_fixture.h"

#include <fstream>

#include "src/windows/desktop_window.h"

namespace kestrune::testing {
namespace {

using shellkit::Display;
using shellkit::Rect;

// Fixture for the tests that go through a started app. Its helpers write the window state file and
// build its "main" record, and both must be used before start() when a test wants the app to
// restore from that file.
class WindowFactoryTest : public ShellTest {
 protected:
  // The stream is a temporary, so it is flushed and closed at the end of the statement and a
  // start() that follows reads the complete file. The directory is created first because an
  // ofstream does not create missing parents.
  void write_state(const std::string& text) {
    std::filesystem::create_directories(config_dir());
    std::ofstream(config_dir() / ".window-state.json") << text;
  }
  // Builds the record as JSON text so that a case can also edit it as a string. prev_x and prev_y
  // are fixed at 5 and 6, values no case uses for x and y, so a position taken from them can be
  // told apart.
  static std::string main_record(long long x, long long y, long long width, long long height, bool maximized = false) {
    return nlohmann::json{{"main",
                           {{"width", width},
                            {"height", height},
                            {"x", x},
                            {"y", y},
                            {"prev_x", 5},
                            {"prev_y", 6},
                            {"maximized", maximized},
                            {"visible", true},
                            {"decorated", true},
                            {"fullscreen", false}}}}
        .dump(2);
  }
  // The two displays stand side by side: left covers x from 0 to 1919 and right from 1920 to 4479.
  // A rectangle at x = 5000 is therefore past both.
  const std::vector<Display> two_displays{{"left", Rect{0, 0, 1920, 1080}, 1.0},
                                          {"right", Rect{1920, 0, 2560, 1440}, 1.0}};
};

// The URL is set before start() because the window is created there. Mixed case and raw quotes in
// it show that the blueprint carries a normalised form.
TEST_F(WindowFactoryTest, FixedSettingsAndDocumentStartScripts) {
  setenv("QV_DESKTOP_URL", "HTTP://LOCALHOST:3000/dashboard?a=\"b\"", 1);
  start();
  const auto& blueprint = driver->window("main")->blueprint;
  EXPECT_EQ(blueprint.title, "Kestrune");
  EXPECT_EQ(blueprint.inner_size, (shellkit::LogicalSize{1200, 820}));
  EXPECT_EQ(blueprint.min_inner_size, (shellkit::LogicalSize{820, 600}));
  EXPECT_TRUE(blueprint.hide_title);
  // Scheme and host come back in lower case, the port stays, and each quote becomes %22. That last
  // step matters below, where the same URL stands inside a double-quoted JavaScript string.
  EXPECT_EQ(blueprint.url, "http://localhost:3000/dashboard?a=%22b%22");
  const std::string browser =
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 "
      "Safari/605.1.15";
  // Checks the test's own literal, which is joined from two pieces: a space lost or doubled at the
  // join would show here rather than as a puzzling mismatch in the next check.
  EXPECT_EQ(browser.size(), 117u);
  EXPECT_EQ(blueprint.user_agent, browser + " Kestrune-Desktop/1.0");

  // Fatal on failure, because indexes 0 to 2 are read below. More scripts may follow, but the
  // order of the first three is fixed.
  ASSERT_GE(blueprint.document_start_scripts.size(), 3u);
  EXPECT_EQ(blueprint.document_start_scripts[0],
            "Object.defineProperty(window, '__QV_DESKTOP_NOTIFICATION_BRIDGE', { value: 1 });");
  const auto& identity = blueprint.document_start_scripts[1];
  EXPECT_TRUE(identity.starts_with(
      "window.__QV_DESKTOP_URL=\"http://localhost:3000/dashboard?a=%22b%22\";window.__QV_DESKTOP_DOCUMENT_URL="
      "location.href;window.__QV_DESKTOP_DOCUMENT_ID=typeof crypto.randomUUID==='function'?crypto.randomUUID():"))
      << identity;
  // Outside secure contexts, where randomUUID is missing.
  EXPECT_NE(identity.find("crypto.getRandomValues(new Uint8Array(16))"), std::string::npos);
  const auto& guard = blueprint.document_start_scripts[2];
  EXPECT_TRUE(guard.starts_with("(function () {"));
  EXPECT_NE(guard.find("'dragover'"), std::string::npos);
  EXPECT_NE(guard.find("'drop'"), std::string::npos);
  EXPECT_NE(guard.find("'Files'"), std::string::npos);
  // Without stopPropagation the script does not, by that call, keep file drags from the page's own
  // listeners.
  EXPECT_EQ(guard.find("stopPropagation"), std::string::npos);
}

// The hook's verdicts are checked for a foreign host, a file URL and text that does not parse,
// then for a subdomain of the site over https.
TEST_F(WindowFactoryTest, NavigationHookFollowsThePolicy) {
  start();
  EXPECT_EQ(driver->user_navigate("main", "https://evil.example/"), shellkit::NavigationVerdict::cancel);
  EXPECT_EQ(driver->user_navigate("main", "file:///etc/passwd"), shellkit::NavigationVerdict::cancel);
  EXPECT_EQ(driver->user_navigate("main", "not a url"), shellkit::NavigationVerdict::cancel);
  // Read after the three cancelled attempts and before the allowed one, so it shows that a
  // cancelled navigation leaves the window on its start page.
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com/dashboard");
  EXPECT_EQ(driver->user_navigate("main", "https://accounts.kestrune.com/x"), shellkit::NavigationVerdict::allow);
}

// One row of the placement table: the state file's content before start, and where the main window
// must then be.
struct Placement {
  const char* name;
  std::optional<std::string> file;  // nullopt: no file
  shellkit::Position expected_position;
  shellkit::Size expected_size;
};

TEST_F(WindowFactoryTest, MainWindowPlacement) {
  // Default placement: 1200 x 820 centred on the primary (left) display.
  const shellkit::Position centred{(1920 - 1200) / 2, (1080 - 820) / 2};
  const shellkit::Size default_size{1200, 820};
  // Two fallbacks differ here. A file that yields no usable main record leaves the window at {0,
  // 0}, while a readable rectangle that touches no display is replaced by the centred default,
  // {360, 130}. Edges are half-open: x = -1000 with width 1000 covers -1000 to -1 and misses the
  // left display, while x = -999 reaches column 0 and is kept. The fraction row edits the width,
  // the first "1000" in the text since the keys are dumped in alphabetical order; its x is off
  // screen, so {0, 0} shows the rectangle was not judged at all.
  const Placement cases[] = {
      {"no file", std::nullopt, {0, 0}, default_size},
      {"not json", std::string("{oops"), {0, 0}, default_size},
      {"no main entry", std::string(R"({"torn-a":{}})"), {0, 0}, default_size},
      {"entirely left of every display", main_record(-3000, 100, 1000, 700), centred, default_size},
      {"right edge on a display's left edge", main_record(-1000, 100, 1000, 700), centred, default_size},
      {"one-pixel overlap", main_record(-999, 100, 1000, 700), {-999, 100}, {1000, 700}},
      {"on the second display", main_record(2000, 50, 1300, 900), {2000, 50}, {1300, 900}},
      {"width 0", main_record(100, 100, 0, 700), centred, default_size},
      {"on a disconnected display", main_record(5000, 0, 800, 600), centred, default_size},
      {"fraction is not an integer",
       main_record(-3000, 100, 1000, 700).replace(main_record(-3000, 100, 1000, 700).find("1000"), 4, "1000.0"),
       {0, 0},
       default_size},
      {"maximized at prev position", main_record(-999, 100, 1000, 700, true), {5, 6}, {1000, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from an empty directory, otherwise the "no file" row or a later one could
    // read a state file left behind.
    std::filesystem::remove_all(config_dir());
    if (c.file) {
      write_state(*c.file);
    }
    // The app of the previous row is dropped before the next start, and the window is looked up
    // again afterwards, so no pointer outlives the app it came from.
    app.reset();
    start([&](auto& b) { b.set_displays(two_displays, 0); });
    const auto* w = driver->window("main");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->position, c.expected_position);
    EXPECT_EQ(w->size, c.expected_size);
  }
}

TEST_F(WindowFactoryTest, RestoreThatLeavesNoDisplayUnderTheWindowFallsBackToDefault) {
  // Maximized on a display, but its position before maximizing lay where no
  // display is now: the restore moves it there, the live check brings it back.
  auto record = nlohmann::json::parse(main_record(100, 100, 1000, 700, true));
  // The saved x and y of 100 lie on the left display, so the check on the file passes. Only the
  // position before maximizing is off every display.
  record["main"]["prev_x"] = -5000;
  record["main"]["prev_y"] = -5000;
  write_state(record.dump());
  start([&](auto& b) { b.set_displays(two_displays, 0); });
  // The default centred on the primary display: (1920 - 1200) / 2 = 360 and (1080 - 820) / 2 =
  // 130.
  EXPECT_EQ(driver->window("main")->position, (shellkit::Position{360, 130}));
  EXPECT_EQ(driver->window("main")->size, (shellkit::Size{1200, 820}));
}

// Windows fit the work area of the display they open on; the minimum gives
// way where it does not fit; what the window shows for lack of room is not
// saved as the user's size.
struct Screen {
  // Also the suffix of the generated test name, so it must be unique and hold just letters, digits
  // and underscores, as GoogleTest requires.
  const char* name;
  // Its rectangles are in physical pixels, unlike the two logical sizes below. The optional last
  // rectangle is the work area.
  Display display;
  shellkit::LogicalSize size;     // the first window's inner size, logical
  shellkit::LogicalSize minimum;  // and its minimum
};

// WithParamInterface adds GetParam() without a second test base, so the fixture's helpers stay
// available to the parameterized test.
class WindowFitTest : public WindowFactoryTest, public ::testing::WithParamInterface<Screen> {};

TEST_P(WindowFitTest, FirstWindowFitsAndTheFitIsNotSaved) {
  const Screen& screen = GetParam();
  start([&](auto& b) { b.set_displays({screen.display}, 0); });
  const auto* w = driver->window("main");
  ASSERT_NE(w, nullptr);
  const double scale = screen.display.scale_factor;
  EXPECT_EQ(w->blueprint.inner_size, screen.size);
  EXPECT_EQ(w->blueprint.min_inner_size, screen.minimum);
  // The blueprint is logical and the live size physical: at 2x, 820 x 500 becomes 1640 x 1000.
  EXPECT_EQ(w->size, (shellkit::Size{static_cast<std::uint32_t>(screen.size.width * scale),
                                     static_cast<std::uint32_t>(screen.size.height * scale)}));
  // The frame (the assumed title bar included) lies inside the work area.
  const Rect area = shellkit::usable_area(screen.display);
  EXPECT_LE(w->size.width, area.width);
  // The 2x screen has no slack: 1000 pixels of content and a 40-pixel logical title bar, 80
  // physical, make exactly 1080.
  EXPECT_LE(w->size.height + static_cast<std::uint32_t>(shellkit::assumed_frame.height * scale), area.height);

  // The state file is read after quitting, which is when the sizes checked below must be in it.
  backend->quit(0);
  std::ifstream in(config_dir() / ".window-state.json");
  const auto saved = nlohmann::json::parse(in);
  // The wanted size is saved, not the fitted one: the 2x screen shows 1640 x 1000 but saves 2400 x
  // 1640. Otherwise one run on a small screen would shrink the window for good.
  EXPECT_EQ(saved["main"]["width"], static_cast<std::uint32_t>(1200 * scale));
  EXPECT_EQ(saved["main"]["height"], static_cast<std::uint32_t>(820 * scale));
}

// The expected sizes come from shrinking in proportion and then raising to the minimum. On the 2x
// screen the room is 960 x 500, the aspect gives a width of about 731, and the minimum lifts it to
// 820. On tiny_800x600 the width binds, the height comes to about 546, and the reduced minimum
// lifts it to 560.
INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitTest,
    ::testing::Values(
        Screen{"full_hd", {"d", Rect{0, 0, 1920, 1080}, 1.0}, {1200, 820}, {820, 600}},
        // A laptop with a 28-pixel panel: shrinks, keeping its aspect.
        Screen{"laptop_1366x768", {"d", Rect{0, 0, 1366, 768}, 1.0, Rect{0, 28, 1366, 740}}, {1024, 700}, {820, 600}},
        // 2x on 1920 x 1080 is 960 x 540 logical: the minimum height gives way.
        Screen{"full_hd_at_2x", {"d", Rect{0, 0, 1920, 1080}, 2.0}, {820, 500}, {820, 500}},
        Screen{"netbook_1024x600", {"d", Rect{0, 0, 1024, 600}, 1.0}, {820, 560}, {820, 560}},
        Screen{"tiny_800x600", {"d", Rect{0, 0, 800, 600}, 1.0}, {800, 560}, {800, 560}}),
    [](const auto& screen) { return std::string(screen.param.name); });

TEST_F(WindowFactoryTest, RestoredOversizedWindowComesBackInsideAndKeepsItsSavedSize) {
  write_state(main_record(300, 200, 1800, 1000));
  const Display laptop{"laptop", Rect{0, 0, 1366, 768}, 1.0, Rect{0, 28, 1366, 740}};
  start([&](auto& b) { b.set_displays({laptop}, 0); });
  const auto* w = driver->window("main");
  ASSERT_NE(w, nullptr);
  // 1800 x 1000 in a room of 1366 x 700: aspect kept, 1260 x 700.
  EXPECT_EQ(w->size, (shellkit::Size{1260, 700}));
  // The saved position 300, 200 would push the window past the right and bottom edges. It moves
  // back just far enough: 1366 - 1260 = 106, and 768 - 700 - 40 for the title bar = 28.
  EXPECT_EQ(w->position, (shellkit::Position{106, 28}));  // frame inside the work area

  backend->quit(0);
  {
    // The inner block closes this stream and frees both names, which are used again after the
    // second run.
    std::ifstream in(config_dir() / ".window-state.json");
    const auto saved = nlohmann::json::parse(in);
    EXPECT_EQ(saved["main"]["width"], 1800);
    EXPECT_EQ(saved["main"]["height"], 1000);
  }

  // A size the user then chooses is theirs.
  app.reset();
  // The state file is deliberately not rewritten, so this run restores the 1800 x 1000 kept by the
  // first one and is again shown smaller.
  start([&](auto& b) { b.set_displays({laptop}, 0); });
  // A resize by the user replaces the kept size, unlike the shrinking done at start.
  driver->user_resize("main", {1000, 640});
  backend->quit(0);
  std::ifstream in(config_dir() / ".window-state.json");
  const auto saved = nlohmann::json::parse(in);
  EXPECT_EQ(saved["main"]["width"], 1000);
  EXPECT_EQ(saved["main"]["height"], 640);
}

// Calls fit_to_display directly, with no app or backend, and compares the fitted size and the
// fitted minimum together.
TEST(FitToDisplay, Table) {
  struct Case {
    shellkit::LogicalSize requested, minimum;
    Display display;
    shellkit::FittedSize expected;
  };
  // The room is the work area in logical units less 40 for the title bar. With a work area 800
  // high it is 760, so the width is 1200 * 760 / 820, cut to 1112. At 1.25 it is 768 / 1.25 - 40,
  // cut to 574, which is 0.7 of 820 and gives 840 for the width.
  const Case cases[] = {
      {{1200, 820}, {820, 600}, {"d", Rect{0, 0, 2560, 1440}, 1.0}, {{1200, 820}, {820, 600}}},
      // The work area, not the whole display, is the room.
      {{1200, 820}, {820, 600}, {"d", Rect{0, 0, 1920, 1080}, 1.0, Rect{0, 0, 1920, 800}}, {{1112, 760}, {820, 600}}},
      // Fractional scale: 1366 x 768 at 1.25 is a room of 1092 x 574.
      {{1200, 820}, {820, 600}, {"d", Rect{0, 0, 1366, 768}, 1.25}, {{840, 574}, {820, 574}}},
      // Nothing fits the minimum: the room is everything.
      {{1200, 820}, {820, 600}, {"d", Rect{0, 0, 640, 480}, 1.0}, {{640, 440}, {640, 440}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shellkit::fit_to_display(c.requested, c.minimum, c.display), c.expected) << c.display.rect.width;
  }
}

// The answer is true just when a rectangle can be read and overlaps none of the known displays.
// Anything unreadable counts as not off screen.
TEST(OffScreen, ReadsTheSavedRectangle) {
  // The process id keeps test processes running at the same time from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("off-screen-" + std::to_string(::getpid()));
  const std::vector<Display> displays{{"d", Rect{0, 0, 100, 100}, 1.0}};
  struct Case {
    const char* text;
    bool off;
  };
  // The display covers 0 to 99 both ways, so x = 99 shares one pixel and x = -10 with width 10
  // shares none. The rows with a negative, fractional-typed or missing width keep x = 200: had the
  // width been accepted, they would report true.
  const Case cases[] = {
      {R"({"main":{"x":200,"y":0,"width":10,"height":10}})", true},
      {R"({"main":{"x":99,"y":99,"width":10,"height":10}})", false},
      {R"({"main":{"x":-10,"y":0,"width":10,"height":10}})", true},
      {R"({"main":{"x":4294967296,"y":0,"width":10,"height":10}})", false},  // low 32 bits: x = 0
      {R"({"main":{"x":200,"y":0,"width":-1,"height":10}})", false},
      {R"({"main":{"x":200,"y":0,"width":1e1,"height":10}})", false},
      {R"({"main":{"x":200,"y":0,"height":10}})", false},
      {R"({"main":{"x":9223372036854775808,"y":0,"width":10,"height":10}})", false},
      {R"([])", false},
  };
  for (const auto& c : cases) {
    std::ofstream(file) << c.text;
    EXPECT_EQ(saved_window_is_off_screen(file, displays), c.off) << c.text;
  }
  // The first row is off screen for a real display, so the two false results that follow come from
  // the display list, not from the file. An empty list and a failed query both mean there is
  // nothing to judge by.
  std::ofstream(file) << cases[0].text;
  EXPECT_FALSE(saved_window_is_off_screen(file, std::vector<Display>{}));
  EXPECT_FALSE(saved_window_is_off_screen(file, std::unexpected(std::string("no displays"))));
  // A display without area still counts as a known display, and nothing can overlap it.
  EXPECT_TRUE(saved_window_is_off_screen(file, std::vector<Display>{{"empty", Rect{0, 0, 0, 0}, 1.0}}));
  std::filesystem::remove(file);
}

// The saved main record is off screen, yet the site window neither borrows from it nor is centred:
// it takes x and y from the request and the default size.
TEST_F(WindowFactoryTest, SiteWindowIsNeverPlacedAndTakesItsPosition) {
  write_state(main_record(-3000, 0, 1000, 700));
  start();
  driver->page_emit("main", "desktop-open-site-window",
                    R"({"requestId":"p","url":"https://kestrune.com/a","label":"torn-pos","x":40,"y":50})");
  backend->drain();
  ASSERT_NE(driver->window("torn-pos"), nullptr);
  EXPECT_EQ(driver->window("torn-pos")->position, (shellkit::Position{40, 50}));
  EXPECT_EQ(driver->window("torn-pos")->size, (shellkit::Size{1200, 820}));
}

// Where the compositor places windows (Wayland): sizes and the maximized
// state come back, positions are neither judged, applied nor recorded, and
// the file keeps the ones it had.
TEST_F(WindowFactoryTest, WithoutPlacingWindowsSizeAndMaximizedComeBackAndPositionsStay) {
  struct Case {
    const char* name;
    std::string file;
    shellkit::Size size;
    bool maximized;
  };
  // The contrast with the placement table is the second row: the same record is centred at the
  // default size there, but here it keeps its 1000 x 700 because the position is not judged.
  const Case cases[] = {
      {"on a display", main_record(2000, 50, 1300, 900), {1300, 900}, false},
      {"where no display is", main_record(-3000, 100, 1000, 700), {1000, 700}, false},
      {"maximized", main_record(-999, 100, 1000, 700, true), {1000, 700}, true},
      {"width 0", main_record(100, 100, 0, 700), {1200, 820}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(config_dir());
    write_state(c.file);
    app.reset();
    start([&](auto& b) {
      b.set_displays(two_displays, 0);
      b.set_places_windows(false);
    });
    const auto* w = driver->window("main");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size, c.size);
    EXPECT_EQ(w->maximized, c.maximized);
    EXPECT_EQ(w->position, (shellkit::Position{0, 0}));  // where the compositor put it
  }

  // Moves are not recorded, resizes are; at exit the file keeps its positions.
  std::filesystem::remove_all(config_dir());
  // Starts again from a known record, so that the positions in the file differ from both the
  // compositor's 0, 0 and the move to 10, 20 below.
  write_state(main_record(2000, 50, 1300, 900));
  app.reset();
  start([&](auto& b) { b.set_places_windows(false); });
  driver->user_move("main", {10, 20});
  driver->user_resize("main", {900, 650});
  backend->quit(0);
  std::ifstream in(config_dir() / ".window-state.json");
  const auto saved = nlohmann::json::parse(in);
  // The old 2000 rather than 10 or 0: saving must merge the new size into the existing record
  // instead of writing the live position over it.
  EXPECT_EQ(saved["main"]["x"], 2000);
  EXPECT_EQ(saved["main"]["y"], 50);
  EXPECT_EQ(saved["main"]["prev_x"], 5);
  EXPECT_EQ(saved["main"]["width"], 900);
  EXPECT_EQ(saved["main"]["height"], 650);
}

TEST_F(WindowFactoryTest, WithoutPlacingWindowsSiteWindowCoordinatesAreIgnored) {
  start([&](auto& b) { b.set_places_windows(false); });
  // Listening comes before the request, so that the answer is there to be read back at the end.
  driver->page_listen("main", "desktop-site-window-opened");
  backend->drain();
  driver->page_emit("main", "desktop-open-site-window",
                    R"({"requestId":"p","url":"https://kestrune.com/a","label":"torn-pos","x":40,"y":50})");
  backend->drain();
  const auto* w = driver->window("torn-pos");
  ASSERT_NE(w, nullptr);
  // The position is left unset rather than set to 0, 0, so the backend is not asked to place the
  // window.
  EXPECT_FALSE(w->blueprint.position);
  EXPECT_EQ(w->size, (shellkit::Size{1200, 820}));
  const auto answers = driver->page_events("main", "desktop-site-window-opened");
  // Ignoring the coordinates does not swallow the reply: the page still gets exactly one.
  ASSERT_EQ(answers.size(), 1u);
}

TEST_F(WindowFactoryTest, FocusedDesktopWindow) {
  start();
  ASSERT_TRUE(open_site("torn-f"));
  driver->user_focus("torn-f");
  EXPECT_EQ(focused_desktop_window(app)->label(), "torn-f");
  // No open window has this label, so none holds the focus. The choice then falls to main, even
  // though it is hidden and torn-f is still open.
  driver->user_focus("nobody");
  driver->user_close("main");  // hidden
  EXPECT_EQ(focused_desktop_window(app)->label(), "main");
  driver->user_focus("torn-f");
  // torn-f does have the focus at this point, so getting main shows that a failed query is passed
  // over and not reported as an error.
  driver->failures().is_focused = true;  // every focus query fails: counts as not focused
  EXPECT_EQ(focused_desktop_window(app)->label(), "main");
}

// Built without the shared fixture, since start() there brings up a main window and this case
// needs an app with none. The result must then be empty, so callers have to test it before use.
TEST(FocusedDesktopWindowNoWindows, Nothing) {
  auto settings = make_settings();
  settings->config_root = std::filesystem::temp_directory_path();
  auto app =
      shellkit::AppBuilder().build(std::move(*settings), std::make_unique<shellkit::headless::HeadlessBackend>());
  ASSERT_TRUE(app);
  EXPECT_FALSE(focused_desktop_window(*app));
}

}  // namespace
}  // namespace kestrune::testing
