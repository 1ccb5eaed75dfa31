// The shell's own tray icon on the headless backend's model of the desktop's
// tray: there from start-up whatever the pages do, its menu in the UI
// language, its clicks, the badge count, stepping aside for the pages' own
// icons, start at login and the notification sounds switch; and a start
// with --hidden.

#include "tests/headless/shell_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "src/desktop/autostart.h"
#include "src/desktop/preferences.h"
#include "src/desktop/shell_tray.h"
#include "src/launches.h"
#include "src/texts/tray_texts.h"

namespace kestrune::testing {
namespace {

using json = nlohmann::json;
using shellkit::app_tray_icon_id;

// Flattens the menu into one list, with "---" for a separator, so that a single comparison checks
// wording, order and separators together. The icon must have a menu, because it is dereferenced
// here without a check.
std::vector<std::string> labels(const shellkit::TrayIcon& icon) {
  std::vector<std::string> made;
  for (const auto& item : icon.menu->submenus) {
    made.push_back(item.kind == shellkit::MenuItem::Kind::separator ? "---" : item.label);
  }
  return made;
}

// A file that is missing or cannot be opened gives an empty string, so the caller sees it as a
// failed comparison or search, not as an error here.
std::string read(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShellTrayTest : public ShellTest {
 protected:
  // An optional prepare step reaches the driver before start-up runs. The drain afterwards lets
  // work queued by start-up finish, so that tests look at a settled tray.
  void start_shell(std::function<void(shellkit::headless::HeadlessDriver&)> prepare = {}) {
    start(std::move(prepare));
    ASSERT_EQ(status, 0) << errors.str();
    backend->drain();
  }
  // Looks the icon up again at each call, so call it anew after a change. When there is no icon it
  // records a failure and returns an empty one, which leaves the caller a valid reference.
  const shellkit::TrayIcon& own() {
    const auto* shown = driver->tray().icon(app_tray_icon_id);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and this
    // function has one to return.
    EXPECT_NE(shown, nullptr);
    static const shellkit::TrayIcon none;
    return shown != nullptr ? shown->icon : none;
  }
  // Finds the item by id, not by label, so it works in every UI language. An unknown id is a test
  // failure and not just an unchecked item.
  bool checked(const std::string& id) {
    for (const auto& item : own().menu->submenus) {
      if (item.id == id) {
        return item.checked;
      }
    }
    ADD_FAILURE() << "no item " << id;
    return false;
  }
  // The parent of config_dir() is the test's own temporary root, so the entry is looked for there
  // and not in the real user's autostart folder.
  std::filesystem::path autostart() const { return autostart_file(config_dir().parent_path()); }
  // The notices the desktop's notification server has shown.
  const std::vector<shellkit::DesktopNotification>& notices() {
    // Drained first, so that a notice still queued is counted. The reference is to the driver's
    // own list: keep a size, not the reference, to compare before and after.
    backend->drain();
    return driver->notifications().shown();
  }
  // Passed to start_shell as its prepare step by the tests that read notices, so the server is in
  // place before the application starts.
  static void with_notification_server(shellkit::headless::HeadlessDriver& b) { b.notifications().set({}); }
};

TEST_F(ShellTrayTest, TheIconIsThereFromStartUpWithItsMenuInTheUiLanguage) {
  struct Case {
    const char* language;
    std::vector<std::string> menu;
    // The tooltip for a badge count of 3, which in Polish takes the form used for 2 to 4.
    const char* unread;
  };
  const Case cases[] = {
      {"en", {"Open Kestrune", "Start at Login", "Notification Sounds", "---", "Quit Kestrune"}, "Kestrune: 3 unread"},
      {"pl",
       {"Otw\u00f3rz Kestrune", "Uruchamiaj przy logowaniu", "D\u017awi\u0119ki powiadomie\u0144", "---",
        "Zako\u0144cz Kestrune"},
       "Kestrune: 3 nieprzeczytane"},
      {"sv",
       {"\u00d6ppna Kestrune", "Starta vid inloggning", "Aviseringsljud", "---", "Avsluta Kestrune"},
       "Kestrune: 3 ol\u00e4sta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Must come before the start and in each round, since SetUp puts the language back to English.
    setenv("LANGUAGE", c.language, 1);
    start_shell();
    const auto& icon = own();
    EXPECT_EQ(icon.title, "Kestrune");
    EXPECT_EQ(icon.tooltip, "Kestrune");
    EXPECT_TRUE(icon.application_icon);
    EXPECT_FALSE(icon.picture.has_value());
    EXPECT_TRUE(icon.visible);
    EXPECT_FALSE(icon.menu_on_left_click);  // a left click is Activate
    ASSERT_TRUE(icon.menu.has_value());
    EXPECT_EQ(labels(icon), c.menu);
    // A new configuration root holds neither an autostart entry nor saved preferences, so these
    // two marks are the defaults: login start off, sounds on.
    EXPECT_FALSE(checked(tray_start_at_login_id));
    EXPECT_TRUE(checked(tray_notification_sounds_id));

    // The page's badge count shows on it, with the attention picture.
    load("main", "https://kestrune.com/dashboard");
    ok(driver->call("main", "window.set_badge_count", {{"label", "main"}, {"count", 3}}));
    EXPECT_EQ(own().tooltip, c.unread);
    EXPECT_TRUE(own().needs_attention);
    // A count of zero is not shown as "0 unread": the tooltip goes back to the bare name and the
    // attention state ends.
    ok(driver->call("main", "window.set_badge_count", {{"label", "main"}, {"count", 0}}));
    EXPECT_EQ(own().tooltip, "Kestrune");
    EXPECT_FALSE(own().needs_attention);
    // Each round needs a fresh application and folder. TearDown drops both and SetUp makes the
    // next root from a counter; after the last round that SetUp leaves a fixture for GoogleTest's
    // own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(ShellTrayTest, PolishAndSwedishCountsTakeTheirPluralForms) {
  struct Case {
    UiLanguage language;
    std::int64_t count;
    const char* text;
  };
  // Polish has three forms here: 1 takes the singular, 22 ends in 2 and takes the form for 2 to 4,
  // while 12 belongs to the exception 12 to 14 and shares its form with 5. Swedish only parts 1
  // from the rest.
  const Case cases[] = {
      {UiLanguage::en, 1, "Kestrune: 1 unread"},           {UiLanguage::pl, 1, "Kestrune: 1 nieprzeczytana"},
      {UiLanguage::pl, 22, "Kestrune: 22 nieprzeczytane"}, {UiLanguage::pl, 12, "Kestrune: 12 nieprzeczytanych"},
      {UiLanguage::pl, 5, "Kestrune: 5 nieprzeczytanych"}, {UiLanguage::sv, 1, "Kestrune: 1 ol\u00e4st"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::tray_unread(c.language, c.count), c.text);
  }
}

TEST_F(ShellTrayTest, ALeftClickAndOpenBringMainBack) {
  start_shell();
  for (const char* how : {"click", "open"}) {
    SCOPED_TRACE(how);
    auto* main = driver->window("main");
    ASSERT_TRUE(app->get_window("main")->minimize());
    ASSERT_TRUE(app->get_window("main")->hide());
    main->focused = false;
    // Cleared after minimizing and hiding, so that the list compared below holds only what the
    // click or the menu item caused.
    main->requests_made.clear();
    if (std::string_view(how) == "click") {
      ASSERT_TRUE(driver->tray().click(app_tray_icon_id, {}));
    } else {
      ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Open Kestrune"));
    }
    backend->drain();
    EXPECT_TRUE(main->visible);
    EXPECT_FALSE(main->minimized);
    // The exact list fixes the order too, and fails if a request is missing or made twice.
    EXPECT_EQ(main->requests_made, (std::vector<std::string>{"unminimize", "show", "focus"}));
  }
  // A middle or right click does not.
  ASSERT_TRUE(app->get_window("main")->hide());
  ASSERT_TRUE(driver->tray().click(app_tray_icon_id, {shellkit::TrayClick::Button::right}));
  // Without this drain a show that was merely queued would go unnoticed and the check below would
  // pass for the wrong reason.
  backend->drain();
  EXPECT_FALSE(driver->window("main")->visible);
}

TEST_F(ShellTrayTest, QuitEndsTheShell) {
  start_shell();
  ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Quit Kestrune"));
  backend->drain();
  EXPECT_EQ(backend->exit_status(), 0);
}

TEST_F(ShellTrayTest, ItStepsAsideWhileThePageShowsTrayIcons) {
  start_shell();
  load("main", "https://kestrune.com/dashboard");
  // The reply is the icon's resource id, which the later calls pass back as "rid".
  const json first = ok(driver->call("main", "tray.new", {{"id", "a"}}));
  backend->drain();
  EXPECT_FALSE(own().visible);
  const json second = ok(driver->call("main", "tray.new", {{"id", "b"}}));
  backend->drain();
  ok(driver->call("main", "resources.close", {{"rid", first}}));
  // Icon b is still visible, so closing a is not enough to bring the shell's icon back.
  EXPECT_FALSE(own().visible);
  // A hidden page icon shows nothing: the shell's comes back.
  ok(driver->call("main", "tray.set_visible", {{"rid", second}, {"visible", false}}));
  EXPECT_TRUE(own().visible);
  ok(driver->call("main", "tray.set_visible", {{"rid", second}, {"visible", true}}));
  EXPECT_FALSE(own().visible);
  // The page goes (a reload, a crash, the offline page): so do its icons, not the shell's.
  ASSERT_TRUE(app->get_window("main")->reload());
  // The test reports the new load itself. Icon b was visible until now, so the shell's icon can
  // only return if the page's icons were really removed.
  driver->report_load("main", shellkit::PageLoadPhase::started);
  backend->drain();
  EXPECT_EQ(driver->tray().page_icons(), 0u);
  EXPECT_TRUE(own().visible);
}

TEST_F(ShellTrayTest, WithoutATrayNothingFailsAndALaterTrayShowsIt) {
  // The host is taken away in the prepare step, so that start-up itself meets a desktop without a
  // tray.
  start_shell([](shellkit::headless::HeadlessDriver& b) { b.tray().set_host_present(false); });
  EXPECT_EQ(driver->tray().icon(app_tray_icon_id), nullptr);
  EXPECT_EQ(app->service<shellkit::services::AppTray>()->shown(), false);
  // Whatever start-up wrote is the baseline. Five virtual minutes later the text must be
  // identical, so a message repeated on each new attempt would fail the test.
  const std::string logged = errors.str();
  backend->advance(std::chrono::minutes(5));
  backend->drain();
  EXPECT_EQ(errors.str(), logged);  // told once
  driver->tray().set_host_present(true);
  backend->drain();
  ASSERT_NE(driver->tray().icon(app_tray_icon_id), nullptr);
  EXPECT_TRUE(app->service<shellkit::services::AppTray>()->shown());
  EXPECT_EQ(labels(own()).front(), "Open Kestrune");
}

TEST_F(ShellTrayTest, StartAtLoginWritesAndRemovesOurEntry) {
  start_shell();
  ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Start at Login"));
  backend->drain();
  EXPECT_TRUE(checked(tray_start_at_login_id));
  const std::string entry = read(autostart());
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
  // Searched with its line end, so that anything after --hidden on the Exec line would fail.
  EXPECT_NE(entry.find("Exec=" + running_program().string() + " --hidden\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find(std::string(autostart_marker) + "\n"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(autostart().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A restart shows the mark from the file.
  app.reset();
  // Only the application was dropped, not the fixture: without TearDown the configuration root
  // stays the same and the entry written above is still there.
  start_shell();
  EXPECT_TRUE(checked(tray_start_at_login_id));
  ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Start at Login"));
  backend->drain();
  EXPECT_FALSE(checked(tray_start_at_login_id));
  // Switching off deletes the file and does not leave a disabled entry behind.
  EXPECT_FALSE(std::filesystem::exists(autostart()));
}

TEST_F(ShellTrayTest, AnEntryThatIsNotOursIsLeftAsItIs) {
  struct Case {
    const char* name;
    const char* text;
    // Whether the item is checked, both before and after the refused click. Another program's
    // working entry counts as on; one with Hidden=true or unreadable text counts as off.
    bool mark;
  };
  const Case cases[] = {
      {"another program's", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n", true},
      {"switched off by the user", "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\nHidden=true\n", false},
      {"malformed", "not a desktop entry\x01\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(autostart().parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // shell starts and reads it.
    std::ofstream(autostart()) << c.text;
    start_shell(with_notification_server);
    EXPECT_EQ(checked(tray_start_at_login_id), c.mark);
    const auto before = driver->notifications().shown().size();
    ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Start at Login"));
    backend->drain();
    EXPECT_EQ(read(autostart()), c.text);
    // The click changed nothing on disk, so the mark must not flip either.
    EXPECT_EQ(checked(tray_start_at_login_id), c.mark);
    ASSERT_EQ(notices().size(), before + 1);
    EXPECT_EQ(notices().back().title, "Kestrune cannot start at login");
    EXPECT_NE(notices().back().body.find("left as it is"), std::string::npos);
    TearDown();
    SetUp();
  }
}

TEST_F(ShellTrayTest, AnAutostartFolderThatCannotBeWrittenAnswersWithTheReason) {
  if (::geteuid() == 0) {
    // root writes in any folder: a file where the folder should be stands in.
    std::filesystem::create_directories(config_dir().parent_path());
    // A plain file with the folder's name makes it impossible to create the folder or an entry in
    // it, even for root.
    std::ofstream(config_dir().parent_path() / "autostart") << "a file";
  } else {
    std::filesystem::create_directories(autostart().parent_path());
    // Read and execute without write: the folder can be listed and entered, but no entry can be
    // created in it.
    std::filesystem::permissions(autostart().parent_path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  start_shell(with_notification_server);
  ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Start at Login"));
  backend->drain();
  EXPECT_FALSE(checked(tray_start_at_login_id));
  ASSERT_EQ(notices().size(), 1u);
  EXPECT_NE(notices().back().body.find(autostart().parent_path().string()), std::string::npos) << notices().back().body;
  std::filesystem::permissions(autostart().parent_path(), std::filesystem::perms::owner_all);
}

TEST_F(ShellTrayTest, TheSoundsSwitchIsKeptAndTold) {
  start_shell();
  auto preferences = app->state<Preferences>();
  EXPECT_TRUE(driver->notifications().sounds());
  std::vector<bool> told;
  // Collects every call and not just the last value, so the comparison with {false} also shows
  // that one click tells the listener exactly once.
  preferences->on_notification_sounds_changed([&](bool on) { told.push_back(on); });
  ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Notification Sounds"));
  backend->drain();
  EXPECT_FALSE(preferences->notification_sounds());
  EXPECT_FALSE(checked(tray_notification_sounds_id));
  EXPECT_EQ(told, (std::vector<bool>{false}));
  EXPECT_FALSE(driver->notifications().sounds());

  // The next start keeps them off from the first notification on.
  app.reset();
  // Started again on the same configuration root, so the choice must come from the saved file.
  start_shell();
  EXPECT_FALSE(app->state<Preferences>()->notification_sounds());
  EXPECT_FALSE(checked(tray_notification_sounds_id));
  EXPECT_FALSE(driver->notifications().sounds());
  ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Notification Sounds"));
  backend->drain();
  EXPECT_TRUE(app->state<Preferences>()->notification_sounds());
  EXPECT_TRUE(driver->notifications().sounds());
  // Compared as parsed JSON, so layout does not matter but an extra key would fail.
  EXPECT_EQ(json::parse(read(config_dir() / "preferences.json")), (json{{"notificationSounds", true}}));
}

TEST_F(ShellTrayTest, ADamagedPreferencesFileGivesTheDefaultsAndIsWrittenAfresh) {
  // Valid JSON nested 100000 levels deep; a reader that recursed once per level could run out of
  // stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Three kinds of damage: text cut off in the middle of a value, valid JSON that is an array and
  // not an object, and an object whose value has the wrong type.
  for (const std::string& damaged : {std::string("{\"notificationSounds\": fal"), std::string("[false]"),
                                     "{\"notificationSounds\": " + deep + "}"}) {
    // Cut to 40 characters because the last case is over 200000 long.
    SCOPED_TRACE(damaged.substr(0, 40));
    std::filesystem::create_directories(config_dir());
    std::ofstream(config_dir() / "preferences.json", std::ios::trunc) << damaged;
    start_shell();
    EXPECT_TRUE(app->state<Preferences>()->notification_sounds());
    ASSERT_TRUE(driver->tray().choose(app_tray_icon_id, "Notification Sounds"));
    backend->drain();
    // From the default, on, one click gives off; that the file parses to just this shows the
    // damaged text was replaced as a whole.
    EXPECT_EQ(json::parse(read(config_dir() / "preferences.json")), (json{{"notificationSounds", false}}));
    app.reset();
  }
}

TEST_F(ShellTrayTest, HiddenStartsWithMainLoadingAndNoWindowShown) {
  // Set before start_shell, because start() hands these options to the application.
  start_options.hidden = true;
  start_shell();
  auto* main = driver->window("main");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->visible);
  EXPECT_EQ(main->url, "https://kestrune.com/dashboard");
  load("main", "https://kestrune.com/dashboard");
  make_ready("main");
  // Neither a finished load nor the completed handshake may reveal a window that was started
  // hidden.
  EXPECT_FALSE(main->visible);
  // A later plain launch shows it; a later --hidden launch does not.
  handle_launch(app, {"kestrune-desktop", "--hidden"});
  backend->drain();
  EXPECT_FALSE(main->visible);
  // The list begins with the program's name, as a command line does; with no option after it, the
  // launch counts as a plain one.
  handle_launch(app, {"kestrune-desktop"});
  backend->drain();
  EXPECT_TRUE(main->visible);
}

TEST(ProgramOptions, HiddenIsAStartOption) {
  // Unlike the lists given to handle_launch, these hold only the arguments after the program's
  // name.
  const char* hidden[] = {"--hidden"};
  const char* plain[] = {"varnholt://x"};
  // Outside the fixture, start_options is the application's function and not the ShellTest member
  // of the same name.
  EXPECT_TRUE(start_options(hidden).hidden);
  EXPECT_FALSE(start_options(plain).hidden);
  std::ostringstream out;
  const char* help[] = {"--help"};
  ASSERT_EQ(answer_program_options(help, out), 0);
  EXPECT_NE(out.str().find("--hidden"), std::string::npos);
  EXPECT_NE(out.str().find("autostart/com.kestrune.desktop.desktop"), std::string::npos);
}

}  // namespace
}  // namespace kestrune::testing
