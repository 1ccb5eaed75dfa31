// The framework's own operations as a page of the app calls them: every
// operation the application's access rules grant is served, and the window,
// web-view, path and listener operations answer from the window and desktop.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "shellkit/operations/posix_path.h"
#include "src/settings.h"
#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

class FrameworkOperationsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // No update server and no notification server: both commands answer
    // without leaving the machine.
    start({}, [](shellkit::Settings& settings) { settings.plugins["updater"]["endpoints"] = json::array(); });
    ASSERT_EQ(status, 0) << errors.str();
    load("main", "https://kestrune.com/dashboard");
  }

  // The reply of one call, waiting for the asynchronous ones.
  json call(std::string_view command, const json& args) {
    const auto id = backend->invoke("main", command, args);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      backend->drain();
      if (auto reply = backend->reply("main", id)) {
        return *reply;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
  }
};

// Valid arguments for each granted operation that needs any.
const std::map<std::string, json>& arguments() {
  static const std::map<std::string, json> table = {
      {"desktop_notification_permission", {{"request", false}}},
      {"desktop_notification_window_state", {{"accountId", nullptr}, {"inboxWebsiteId", nullptr}, {"epoch", 0}}},
      {"desktop_notification_send",
       {{"notification",
         {{"title", "New message"}, {"body", "Hello"}, {"eventIds", {"e1"}}, {"epoch", 0}, {"id", "e1"},
          {"accountId", "acc"}, {"websiteId", "w1"}, {"websiteSlug", "shop"},
          {"href", "https://kestrune.com/dashboard/websites/shop/inbox"}}}}},
      {"app.register_listener", {{"event", "ping"}}},
      {"app.remove_listener", {{"event", "ping"}, {"id", 1}}},
      {"event.emit", {{"event", "ping"}, {"payload", "1"}}},
      {"event.emit_to", {{"target", "main"}, {"event", "ping"}, {"payload", "1"}}},
      {"event.listen", {{"event", "ping"}}},
      {"event.unlisten", {{"event", "ping"}, {"id", 1}}},
      {"window.monitor_from_point", {{"x", 10}, {"y", 10}}},
      {"window.set_badge_count", {{"count", 3}}},
      {"path.basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}},
      {"path.dirname", {{"path", "/a/b.txt"}}},
      {"path.extname", {{"path", "/a/b.txt"}}},
      {"path.is_absolute", {{"path", "/a"}}},
      {"path.normalize", {{"path", "/a/../b"}}},
      {"path.join", {{"paths", {"a", "b"}}}},
      {"path.resolve", {{"paths", {"/a", "b"}}}},
      {"path.resolve_directory", {{"directory", "temp"}}},
      {"window_state.restore_state", {{"label", "main"}, {"flags", 1}}},
      {"opener.open_url", {{"url", "https://example.org/"}}},
  };
  return table;
}

// Operations that are granted but not served yet, each with the work that
// brings it; the test insists they still answer "not found", so the list
// shrinks as they arrive and never hides an operation that works.
bool not_served_yet(std::string_view op) {
  return op.starts_with("tray.") || op.starts_with("menu.") || op.starts_with("image.") || op == "resources.close";
}

TEST_F(FrameworkOperationsTest, EveryGrantedOperationIsServed) {
  auto settings = make_settings();
  ASSERT_TRUE(settings) << settings.error();
  std::vector<std::string> granted(settings->capability.granted.begin(), settings->capability.granted.end());
  std::ranges::sort(granted);
  ASSERT_EQ(granted.size(), 111u);
  std::vector<std::string> pending;
  for (const auto& op : granted) {
    // Closing or restarting would end the test's window or process: those
    // run last, below.
    if (op == "window.close" || op == "desktop_update_install") {
      continue;
    }
    const auto args = arguments().contains(op) ? arguments().at(op) : json::object();
    const json reply = call(op, args);
    ASSERT_TRUE(reply.is_object()) << op << " never replied";
    const std::string failure = reply.value("ok", false) ? "" : reply.value("error", "");
    if (not_served_yet(op)) {
      EXPECT_EQ(failure, "command " + op + " not found") << op << " is served now: take it off the pending list";
      pending.push_back(op);
      continue;
    }
    EXPECT_NE(failure, "command " + op + " not found") << op;
    EXPECT_FALSE(failure.starts_with("invalid args")) << op << ": " << failure;
    EXPECT_FALSE(failure.ends_with("not allowed by ACL")) << op << ": " << failure;
  }
  for (const char* op : {"desktop_update_install", "window.close"}) {
    const json reply = call(op, json::object());
    ASSERT_TRUE(reply.is_object()) << op;
    EXPECT_NE(reply.value("error", ""), "command " + std::string(op) + " not found");
  }
  EXPECT_EQ(pending.size(), 12u + 22u + 5u + 1u);
}

TEST_F(FrameworkOperationsTest, WindowQueriesAskTheWindow) {
  auto* main = backend->window("main");
  main->traits = {.fullscreen = true, .always_on_top = true, .decorated = false, .resizable = false,
                  .maximizable = false, .minimizable = false, .closable = false, .enabled = false};
  const std::pair<const char*, bool> flags[] = {
      {"window.is_fullscreen", true},    {"window.is_always_on_top", true}, {"window.is_decorated", false},
      {"window.is_resizable", false},    {"window.is_maximizable", false},  {"window.is_minimizable", false},
      {"window.is_closable", false},     {"window.is_enabled", false},
  };
  for (const auto& [op, expected] : flags) {
    EXPECT_EQ(ok(call(op, json::object())), expected) << op;
  }
  main->traits = {};
  for (const auto& [op, expected] : flags) {
    EXPECT_EQ(ok(call(op, json::object())), !expected) << op;
  }

  EXPECT_EQ(ok(call("window.theme", json::object())), "light");
  backend->set_theme(shellkit::Theme::dark);
  EXPECT_EQ(ok(call("window.theme", json::object())), "dark");

  backend->set_cursor_position({2100, -40});
  EXPECT_EQ(ok(call("window.cursor_position", json::object())), (json{{"x", 2100}, {"y", -40}}));
  EXPECT_EQ(ok(call("window.activity_name", json::object())), nullptr);
  EXPECT_EQ(ok(call("window.scene_identifier", json::object())), nullptr);

  // Two displays side by side; the window mostly on the right one.
  backend->set_displays({{"left", {0, 0, 1920, 1080}, 1.0}, {"right", {1920, 0, 2560, 1440}, 2.0}}, 0);
  backend->user_move("main", {1500, 100});
  const json current = ok(call("window.current_monitor", json::object()));
  EXPECT_EQ(current["name"], "right") << current.dump();
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 5}, {"y", 5}}))["name"], "left");
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 1920}, {"y", 1439}}))["name"], "right");
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", -1}, {"y", 5}})), nullptr);
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 1e300}, {"y", 5}})), nullptr);
  EXPECT_TRUE(error(call("window.monitor_from_point", {{"x", "5"}, {"y", 5}})).starts_with("invalid args `x`"));
  backend->user_move("main", {-5000, -5000});
  EXPECT_EQ(ok(call("window.current_monitor", json::object())), nullptr);
}

TEST_F(FrameworkOperationsTest, WebViewAnswersItsOwnArea) {
  backend->window("main")->web_view = shellkit::Rect{0, 28, 1200, 792};
  EXPECT_EQ(ok(call("webview.position", json::object())), (json{{"x", 0}, {"y", 28}}));
  EXPECT_EQ(ok(call("webview.size", json::object())), (json{{"width", 1200}, {"height", 792}}));
  EXPECT_EQ(ok(call("window.inner_size", json::object())), (json{{"width", 1200}, {"height", 820}}));
}

TEST_F(FrameworkOperationsTest, DeveloperToolsOpenOnlyWhereTheSettingsAllowThem) {
  // These settings are a released program's without KESTRUNE_DEVTOOLS.
  EXPECT_FALSE(backend->window("main")->blueprint.developer_tools);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(backend->window("main")->developer_tools_toggles, 0);

  app.reset();
  start({}, [](shellkit::Settings& settings) { settings.developer_tools = true; });
  load("main", "https://kestrune.com/dashboard");
  EXPECT_TRUE(backend->window("main")->blueprint.developer_tools);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(backend->window("main")->developer_tools_toggles, 2);
}

TEST_F(FrameworkOperationsTest, ApplicationListenersHearTheirEventUntilRemoved) {
  const auto id = ok(call("app.register_listener", {{"event", "tick"}}));
  ASSERT_TRUE(id.is_number_unsigned());
  app->emit("tick", 1);
  backend->drain();
  EXPECT_EQ(backend->page_events("main", "tick").size(), 1u);
  EXPECT_EQ(ok(call("app.remove_listener", {{"event", "tick"}, {"id", id}})), nullptr);
  app->emit("tick", 2);
  backend->drain();
  EXPECT_EQ(backend->page_events("main", "tick").size(), 1u);
}

TEST_F(FrameworkOperationsTest, KnownFoldersFollowTheXdgSettings) {
  const std::filesystem::path home = config_dir().parent_path() / "home";
  std::filesystem::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\nXDG_MUSIC_DIR=\"/srv/music\"\n";
  std::map<std::string, std::string> env = {{"HOME", home.string()}, {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                            {"XDG_CACHE_HOME", "/var/cache//me/"}, {"XDG_VIDEOS_DIR", "/films"}};
  const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(std::string(name));
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  namespace path = shellkit::operations::path;
  const std::pair<const char*, std::string> cases[] = {
      {"home", home.string()},
      {"documents", (home / "Dokumenty").string()},
      {"music", "/srv/music"},
      {"videos", "/films"},
      {"downloads", (home / "Downloads").string()},
      {"desktop", (home / "Desktop").string()},
      {"config", (home / ".config").string()},
      {"data", (home / ".local/share").string()},
      {"cache", "/var/cache/me/"},
      {"appCache", "/var/cache/me/com.kestrune.desktop"},
      {"appConfig", (home / ".config/com.kestrune.desktop").string()},
      {"appData", (home / ".local/share/com.kestrune.desktop").string()},
      {"runtime", "/run/user/1000"},
      {"temp", "/tmp"},
  };
  for (const auto& [name, expected] : cases) {
    const auto found = path::known_folder(name, "com.kestrune.desktop", lookup);
    ASSERT_TRUE(found) << name << ": " << found.error();
    EXPECT_EQ(*found, expected) << name;
  }
  EXPECT_FALSE(path::known_folder("secrets", "x", lookup));
  env.erase("XDG_RUNTIME_DIR");
  EXPECT_FALSE(path::known_folder("runtime", "x", lookup));
  env["HOME"] = "relative/home";
  EXPECT_FALSE(path::known_folder("home", "x", lookup));

  // Through the page: a sub-path resolved under the folder.
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(ok(call("path.resolve_directory", {{"directory", "temp"}, {"path", "a/../b"}})), "/var/tmp/b");
  unsetenv("TMPDIR");
  EXPECT_EQ(error(call("path.resolve_directory", {{"directory", "nowhere"}})), "unknown folder: nowhere");
}

}  // namespace
}  // namespace kestrune::testing
