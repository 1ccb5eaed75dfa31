// Start-up: the assembly, the app URL, the main window, fatal failures, and
// the application-wide handlers.

#include "tests/headless/shell_fixture.h"

#include "src/menu/zoom.h"

namespace kestrune::testing {
namespace {

// Checks how the application starts and how its main window behaves afterwards, on a headless
// backend with no real desktop. The fixture's start() runs start-up and leaves the exit status,
// the error text and a driver that plays the user and the page. Anything the environment or an
// injected failure should influence is therefore set before start(), through setenv or the
// callbacks passed to it. Work that handlers post takes effect only once backend->drain() runs, so
// tests drain before they look at its result.
TEST(AppUrl, OverrideOrDefault) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "https://kestrune.com/dashboard"},
      {"", "https://kestrune.com/dashboard"},
      {"dashboard", "https://kestrune.com/dashboard"},
      {"/dashboard", "https://kestrune.com/dashboard"},
      {"http://[::1", "https://kestrune.com/dashboard"},
      {"\xff\xfe", "https://kestrune.com/dashboard"},
      {"http://localhost:3000/dashboard", "http://localhost:3000/dashboard"},
      {"HTTP://LocalHost:3000", "http://localhost:3000/"},
      {"ftp://files.example/x", "ftp://files.example/x"},  // any scheme that parses
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_app_url(c.value).href(), c.expected) << (c.value ? c.value : "(unset)");
  }
}

class StartupTest : public ShellTest {};

TEST_F(StartupTest, OpensTheMainWindowOnTheOverrideAndInstallsTheMenu) {
  setenv("QV_DESKTOP_URL", "http://localhost:3000/dashboard", 1);
  start();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(errors.str(), "");
  EXPECT_EQ(driver->labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(driver->window("main")->url, "http://localhost:3000/dashboard");
  EXPECT_TRUE(driver->menu().has_value());
}

TEST_F(StartupTest, DefaultAppUrlWhenTheOverrideIsABareWord) {
  setenv("QV_DESKTOP_URL", "kestrune", 1);
  start();
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com/dashboard");
}

// Without a home folder the window state stays in memory: nothing is written
// to the shared temporary folder (or anywhere else).
TEST_F(StartupTest, WithoutAHomeNothingIsWrittenToASharedFolder) {
  // A null member means the variable is unset, as opposed to set but empty.
  struct Environment {
    const char* home;
    const char* config_home;
  };
  const Environment cases[] = {{nullptr, nullptr}, {"", nullptr}, {"relative/home", "relative/config"}};
  // Worked out before TMPDIR is redirected below, so it lies in the original temporary folder; the
  // process id keeps parallel runs apart.
  const auto shared = std::filesystem::temp_directory_path() / ("kestrune-shared-" + std::to_string(::getpid()));
  // Copied into a string because a later setenv or unsetenv may invalidate the pointer getenv
  // returned. An empty HOME and an unset one are both restored as unset.
  const std::string saved_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  const char* saved_tmpdir = std::getenv("TMPDIR");
  const std::string tmpdir = saved_tmpdir != nullptr ? saved_tmpdir : "";
  for (const auto& c : cases) {
    std::filesystem::remove_all(shared);
    std::filesystem::create_directories(shared);
    c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    c.config_home != nullptr ? setenv("XDG_CONFIG_HOME", c.config_home, 1) : unsetenv("XDG_CONFIG_HOME");
    setenv("TMPDIR", shared.c_str(), 1);
    app.reset();
    // With no configured root, the folder has to come from the environment, which each case makes
    // unusable.
    start({}, [](shellkit::Settings& settings) { settings.config_root.clear(); });
    EXPECT_EQ(app->config_dir(), std::filesystem::path());
    driver->user_resize("main", {900, 650});
    // Saving still replies ok with no folder to write to, so the page sees no error.
    const auto saved = driver->call("main", "window_state.save_window_state", nlohmann::json::object());
    EXPECT_TRUE(saved && saved->value("ok", false)) << (saved ? saved->dump() : "no reply");
    // Quit before looking at the folder, so that a write made during shutdown is caught too.
    backend->quit(0);
    EXPECT_TRUE(std::filesystem::is_empty(shared)) << (c.home != nullptr ? c.home : "(unset)");
    // An empty config folder joined with the file name gives a bare relative path, which would
    // land in the working directory.
    EXPECT_FALSE(std::filesystem::exists(".window-state.json"));
  }
  saved_home.empty() ? unsetenv("HOME") : setenv("HOME", saved_home.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  saved_tmpdir != nullptr ? setenv("TMPDIR", tmpdir.c_str(), 1) : unsetenv("TMPDIR");
  std::filesystem::remove_all(shared);
}

TEST_F(StartupTest, MainWindowFailureEndsStartUpWithTheFrameworkMessage) {
  start([](auto& b) { b.failures().create_window = true; });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors.str(),
            "Failed to setup app: error encountered during setup hook: the window system refused to create the "
            "window\n");
  EXPECT_TRUE(driver->labels().empty());
  // The menu is absent as well: start-up stops at the window failure.
  EXPECT_FALSE(driver->menu().has_value());
}

TEST_F(StartupTest, MenuFailureEndsStartUp) {
  start([](auto& b) { b.failures().set_menu = true; });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors.str(), "Failed to setup app: error encountered during setup hook: the menu bar refused the menu\n");
}

TEST(StartupBuild, BuildFailureMessage) {
  std::ostringstream errors;
  shellkit::Settings broken;  // no identifier
  // Calls run_with directly, because the missing identifier fails the build before any setup hook
  // runs; hence the different message prefix.
  const int status = run_with(std::make_unique<shellkit::headless::HeadlessBackend>(), broken, errors);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors.str(), "error while building the Kestrune desktop app: the settings have no identifier\n");
}

class MainWindowTest : public ShellTest {};

TEST_F(MainWindowTest, ClosingHidesAndReopenShowsAndFocusesTheSameWindow) {
  start();
  load("main", "https://kestrune.com/dashboard/websites/acme/inbox");
  const auto id = driver->window("main")->id;
  driver->user_close("main");
  ASSERT_NE(driver->window("main"), nullptr);
  EXPECT_FALSE(driver->window("main")->visible);
  // The same id shows that the window was hidden and kept, not destroyed and created again under
  // its label.
  EXPECT_EQ(driver->window("main")->id, id);
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com/dashboard/websites/acme/inbox");
  EXPECT_TRUE(driver->menu().has_value());

  driver->reopen();
  EXPECT_TRUE(driver->window("main")->visible);
  EXPECT_TRUE(driver->window("main")->focused);
  EXPECT_EQ(driver->window("main")->id, id);

  driver->reopen();  // already visible: focused again, nothing else
  EXPECT_TRUE(driver->window("main")->focused);
}

TEST_F(MainWindowTest, HideFailureStillKeepsTheMainWindow) {
  start();
  // Armed after start-up so that only the close meets it. A hide that fails must not let the close
  // go on to destroy the window.
  driver->failures().hide = true;
  driver->user_close("main");
  ASSERT_NE(driver->window("main"), nullptr);
}

TEST_F(MainWindowTest, DestroyedSiteWindowLosesItsZoomEntry) {
  start();
  driver->page_emit("main", "desktop-open-site-window",
                    R"({"requestId":"r","url":"https://kestrune.com/x","label":"torn-zoom"})");
  backend->drain();
  ASSERT_NE(driver->window("torn-zoom"), nullptr);
  // The zoom menu item is meant for the focused window, so the site window takes the focus first.
  driver->user_focus("torn-zoom");
  driver->choose_menu_item("zoom-in");
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("torn-zoom"), 1100u);
  driver->user_close("torn-zoom");
  EXPECT_EQ(driver->window("torn-zoom"), nullptr);
  // The zoom table is application-wide and keyed by label: a leftover 1100 would be found by a
  // later window opened as "torn-zoom".
  EXPECT_EQ(WEBVIEW_ZOOM_MILLI().get("torn-zoom"), std::nullopt);
}

TEST_F(MainWindowTest, SecondLaunchRestoresShowsAndFocusesMain) {
  start();
  // Minimised and then hidden, so the second launch has two states to undo; showing the window
  // alone would leave it minimised.
  driver->user_minimize("main");
  driver->user_close("main");
  on_second_launch(app, {"kestrune_desktop"}, "/");
  EXPECT_FALSE(driver->window("main")->visible);  // posted, not yet run
  backend->drain();
  EXPECT_FALSE(driver->window("main")->minimized);
  EXPECT_TRUE(driver->window("main")->visible);
  EXPECT_TRUE(driver->window("main")->focused);
}

TEST_F(MainWindowTest, NewWindowRequestsFromTheEngineNeitherCreateWindowsNorOpenAnything) {
  // The engine does not say which frame asked: a frame of another origin or
  // a page outside the access rules may have. Pages of the app go through
  // the page API instead, where their own document is judged.
  start();
  driver->request_new_window("main", "https://example.org/article");
  driver->request_new_window("main", "mailto:x@example.org");
  driver->request_new_window("main", "javascript:alert(1)");
  // Runs whatever the requests may have posted; without it the checks below could pass merely
  // because that work was still queued.
  backend->drain();
  EXPECT_EQ(driver->labels(), std::vector<std::string>{"main"});
  EXPECT_TRUE(driver->opened_externally().empty());
}

}  // namespace
}  // namespace kestrune::testing
