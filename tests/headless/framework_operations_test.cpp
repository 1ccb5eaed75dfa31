// The framework's own operations as a page of the app calls them: every
// operation the application's access rules grant is served, and the window,
// web-view, path and listener operations answer from the window and desktop.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "shellkit/app/page_resources.h"
#include "shellkit/operations/catalog.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/posix_path.h"
#include "src/commands.h"
#include "src/settings.h"
#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

class FrameworkOperationsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The user's folders, private to the test: the tray writes its pictures there.
    user_home = config_dir().parent_path() / "home";
    for (const char* name : {"runtime", ".cache", ".config"}) {
      std::filesystem::create_directories(user_home / name);
    }
    std::filesystem::permissions(user_home / "runtime", std::filesystem::perms::owner_all);
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      if (const char* value = std::getenv(name)) {
        saved_env[name] = value;
      }
    }
    setenv("HOME", user_home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (user_home / "runtime").c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    // No update server and no notification server: both commands answer
    // without leaving the machine.
    start({}, [](shellkit::Settings& settings) { settings.service_settings["updater"]["endpoints"] = json::array(); });
    ASSERT_EQ(status, 0) << errors.str();
    load("main", "https://kestrune.com/dashboard");
  }

  void TearDown() override {
    for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
      if (const auto it = saved_env.find(name); it != saved_env.end()) {
        setenv(name, it->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
    ShellTest::TearDown();
  }

  std::filesystem::path user_home;
  std::map<std::string, std::string> saved_env;

  // The reply of one call; the application's pools run on the loop too.
  // Real: the update commands run on the updater's own worker thread, so
  // they are waited for in real time.
  json call(std::string_view command, const json& args, std::string_view label = "main") {
    const auto id = driver->invoke(label, command, args);
    backend->drain();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (command.starts_with("desktop_update_") && !driver->reply(label, id) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      backend->drain();
    }
    return driver->reply(label, id).value_or(nullptr);
  }
};

// Valid arguments for each granted operation that needs any.
const std::map<std::string, json>& arguments() {
  static const std::map<std::string, json> table = {
      {"desktop_notification_permission", {{"request", false}}},
      {"desktop_notification_window_state", {{"accountId", nullptr}, {"inboxWebsiteId", nullptr}, {"epoch", 0}}},
      {"desktop_notification_send",
       {{"notification",
         {{"title", "New message"},
          {"body", "Hello"},
          {"eventIds", {"e1"}},
          {"epoch", 0},
          {"id", "e1"},
          {"accountId", "acc"},
          {"websiteId", "w1"},
          {"websiteSlug", "shop"},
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

TEST_F(FrameworkOperationsTest, EveryGrantedOperationIsServed) {
  auto settings = make_settings();
  ASSERT_TRUE(settings) << settings.error();
  std::vector<std::string> granted(settings->capability.granted.begin(), settings->capability.granted.end());
  std::ranges::sort(granted);
  // What the product's capability grants is what the tables serve: an
  // operation added to a table and left out of the capability, or granted
  // without a row that serves it, shows here.
  std::vector<std::string> served;
  std::vector<std::span<const shellkit::Operation>> tables(shellkit::operations::framework_tables().begin(),
                                                           shellkit::operations::framework_tables().end());
  tables.insert(tables.end(), shellkit::operations::service_tables().begin(),
                shellkit::operations::service_tables().end());
  tables.push_back(kestrune::shell_operations());
  for (const auto table : tables) {
    for (const auto& row : table) {
      if (row.serve) {
        served.emplace_back(row.name);
      }
    }
  }
  std::ranges::sort(served);
  EXPECT_EQ(granted, served);
  // The resource operations act on a picture and a menu of this page.
  const json pixels = std::vector<int>(16, 7);
  const json image = ok(call("image.new", {{"rgba", pixels}, {"width", 2}, {"height", 2}}));
  const json spare = ok(call("image.new", {{"rgba", pixels}, {"width", 2}, {"height", 2}}));
  const json menu =
      ok(call("menu.new", {{"items",
                            {{{"kind", "check"}, {"id", "c"}, {"text", "C"}},
                             {{"kind", "submenu"}, {"id", "s"}, {"text", "S"}, {"items", {{{"text", "x"}}}}}}}}));
  const json items = ok(call("menu.items", {{"rid", menu}}));
  ASSERT_EQ(items.size(), 2u) << items.dump();
  const json check = items[0]["rid"];
  const json submenu = items[1]["rid"];
  // Two tray icons: one to change, one to remove.
  const json tray = ok(call("tray.new", {{"id", "t"}, {"icon", image}, {"menu", menu}, {"title", "T"}}));
  ok(call("tray.new", {{"id", "gone"}}));
  const std::map<std::string, json> resource_arguments = {
      {"image.new", {{"rgba", pixels}, {"width", 2}, {"height", 2}}},
      {"image.from_bytes", {{"bytes", {137, 80, 78, 71}}}},
      {"image.from_path", {{"path", "/nonexistent/picture.png"}}},
      {"image.rgba", {{"rid", image}}},
      {"image.size", {{"rid", image}}},
      {"resources.close", {{"rid", spare}}},
      {"menu.new", {{"kind", "text"}, {"text", "New"}}},
      {"menu.append", {{"rid", menu}, {"items", {{"kind", "separator"}}}}},
      {"menu.prepend", {{"rid", menu}, {"items", {{"text", "First"}}}}},
      {"menu.insert", {{"rid", menu}, {"items", {{"text", "Second"}}}, {"position", 1}}},
      {"menu.get", {{"rid", menu}, {"id", "c"}}},
      {"menu.items", {{"rid", menu}}},
      {"menu.text", {{"rid", check}}},
      {"menu.is_enabled", {{"rid", check}}},
      {"menu.is_checked", {{"rid", check}}},
      {"menu.remove", {{"rid", menu}, {"item", check}}},
      {"menu.remove_at", {{"rid", menu}, {"position", 0}}},
      {"menu.set_text", {{"rid", check}, {"text", "Check"}}},
      {"menu.set_accelerator", {{"rid", check}, {"accelerator", "CmdOrCtrl+K"}}},
      {"menu.set_icon", {{"rid", check}, {"icon", image}}},
      {"menu.set_enabled", {{"rid", check}, {"enabled", false}}},
      {"menu.set_checked", {{"rid", check}, {"checked", true}}},
      {"menu.popup", {{"rid", menu}}},
      {"menu.set_as_app_menu", {{"rid", menu}}},
      {"menu.set_as_window_menu", {{"rid", menu}}},
      {"menu.set_as_help_menu", {{"rid", submenu}}},
      {"menu.set_as_windows_menu", {{"rid", submenu}}},
      {"tray.new", {{"id", "n"}, {"icon", image}, {"menu", menu}, {"title", "N"}, {"tooltip", "n"}}},
      {"tray.get_by_id", {{"id", "t"}}},
      {"tray.remove_by_id", {{"id", "gone"}}},
      {"tray.set_icon", {{"rid", tray}, {"icon", image}}},
      {"tray.set_icon_as_template", {{"rid", tray}, {"asTemplate", true}}},
      {"tray.set_icon_with_as_template", {{"rid", tray}, {"icon", image}, {"asTemplate", false}}},
      {"tray.set_menu", {{"rid", tray}, {"menu", menu}}},
      {"tray.set_show_menu_on_left_click", {{"rid", tray}, {"show", false}}},
      {"tray.set_temp_dir_path", {{"rid", tray}, {"path", (user_home / "runtime/com.kestrune.desktop/t").string()}}},
      {"tray.set_title", {{"rid", tray}, {"title", "Title"}}},
      {"tray.set_tooltip", {{"rid", tray}, {"tooltip", "Tip"}}},
      {"tray.set_visible", {{"rid", tray}, {"visible", false}}},
  };
  for (const auto& op : granted) {
    // Closing or restarting would end the test's window or process: those
    // run last, below.
    if (op == "window.close" || op == "desktop_update_install") {
      continue;
    }
    const auto args = resource_arguments.contains(op) ? resource_arguments.at(op)
                      : arguments().contains(op)      ? arguments().at(op)
                                                      : json::object();
    const json reply = call(op, args);
    ASSERT_TRUE(reply.is_object()) << op << " never replied";
    const std::string failure = reply.value("ok", false) ? "" : reply.value("error", "");
    if (op.starts_with("tray.")) {
      EXPECT_EQ(failure, "") << op;  // every tray operation has what it needs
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
}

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
  driver->set_theme(shellkit::Theme::dark);
  EXPECT_EQ(ok(call("window.theme", json::object())), "dark");

  driver->set_cursor_position({2100, -40});
  EXPECT_EQ(ok(call("window.cursor_position", json::object())), (json{{"x", 2100}, {"y", -40}}));
  EXPECT_EQ(ok(call("window.activity_name", json::object())), nullptr);
  EXPECT_EQ(ok(call("window.scene_identifier", json::object())), nullptr);

  // Two displays side by side; the window mostly on the right one.
  driver->set_displays({{"left", {0, 0, 1920, 1080}, 1.0}, {"right", {1920, 0, 2560, 1440}, 2.0}}, 0);
  driver->user_move("main", {1500, 100});
  const json current = ok(call("window.current_monitor", json::object()));
  EXPECT_EQ(current["name"], "right") << current.dump();
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 5}, {"y", 5}}))["name"], "left");
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 1920}, {"y", 1439}}))["name"], "right");
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", -1}, {"y", 5}})), nullptr);
  EXPECT_EQ(ok(call("window.monitor_from_point", {{"x", 1e300}, {"y", 5}})), nullptr);
  EXPECT_TRUE(error(call("window.monitor_from_point", {{"x", "5"}, {"y", 5}})).starts_with("invalid args `x`"));
  driver->user_move("main", {-5000, -5000});
  EXPECT_EQ(ok(call("window.current_monitor", json::object())), nullptr);
}

TEST_F(FrameworkOperationsTest, WebViewAnswersItsOwnArea) {
  driver->window("main")->web_view = shellkit::Rect{0, 28, 1200, 792};
  EXPECT_EQ(ok(call("webview.position", json::object())), (json{{"x", 0}, {"y", 28}}));
  EXPECT_EQ(ok(call("webview.size", json::object())), (json{{"width", 1200}, {"height", 792}}));
  EXPECT_EQ(ok(call("window.inner_size", json::object())), (json{{"width", 1200}, {"height", 820}}));
}

TEST_F(FrameworkOperationsTest, DeveloperToolsOpenOnlyWhereTheSettingsAllowThem) {
  // A released program's settings without KESTRUNE_DEVTOOLS (a Debug build's have them on).
  app.reset();
  start({}, [](shellkit::Settings& settings) { settings.developer_tools = false; });
  load("main", "https://kestrune.com/dashboard");
  EXPECT_FALSE(driver->window("main")->blueprint.developer_tools);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(driver->window("main")->developer_tools_toggles, 0);

  app.reset();
  start({}, [](shellkit::Settings& settings) { settings.developer_tools = true; });
  load("main", "https://kestrune.com/dashboard");
  EXPECT_TRUE(driver->window("main")->blueprint.developer_tools);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(ok(call("webview.internal_toggle_devtools", json::object())), nullptr);
  EXPECT_EQ(driver->window("main")->developer_tools_toggles, 2);
}

TEST_F(FrameworkOperationsTest, ApplicationListenersHearTheirEventUntilRemoved) {
  const auto id = ok(call("app.register_listener", {{"event", "tick"}}));
  ASSERT_TRUE(id.is_number_unsigned());
  app->emit("tick", 1);
  backend->drain();
  EXPECT_EQ(driver->page_events("main", "tick").size(), 1u);
  EXPECT_EQ(ok(call("app.remove_listener", {{"event", "tick"}, {"id", id}})), nullptr);
  app->emit("tick", 2);
  backend->drain();
  EXPECT_EQ(driver->page_events("main", "tick").size(), 1u);
}

TEST_F(FrameworkOperationsTest, KnownFoldersFollowTheXdgSettings) {
  const std::filesystem::path home = config_dir().parent_path() / "home";
  std::filesystem::create_directories(home / ".config");
  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\nXDG_MUSIC_DIR=\"/srv/music\"\n";
  std::map<std::string, std::string> env = {{"HOME", home.string()},
                                            {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                            {"XDG_CACHE_HOME", "/var/cache//me/"},
                                            {"XDG_VIDEOS_DIR", "/films"}};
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

TEST_F(FrameworkOperationsTest, AReplacedDocumentsResourcesAreFreed) {
  const shellkit::WindowId main = driver->window("main")->id;
  auto& resources = app->page_resources();
  const json image = ok(call("image.new", {{"rgba", std::vector<int>(4, 1)}, {"width", 1}, {"height", 1}}));
  const json menu = ok(call("menu.new", {{"items", {{{"id", "a"}, {"text", "A"}}, {{"kind", "separator"}}}}}));
  EXPECT_EQ(resources.table.count(main), 4u);
  EXPECT_EQ(ok(call("resources.close", {{"rid", image}})), nullptr);
  EXPECT_EQ(error(call("image.size", {{"rid", image}})), "no image with id " + image.dump());
  EXPECT_EQ(error(call("resources.close", {{"rid", image}})), "no resource with id " + image.dump());
  EXPECT_EQ(resources.table.count(main), 3u);
  ASSERT_EQ(ok(call("menu.set_as_window_menu", {{"rid", menu}})), nullptr);
  ASSERT_TRUE(driver->window("main")->menu.has_value());

  // A reload starts a new document: nothing of the old one is left, and
  // its menu bar is taken down.
  ASSERT_TRUE(app->get_window(main)->reload());
  driver->report_load("main", shellkit::PageLoadPhase::started);
  driver->report_load("main", shellkit::PageLoadPhase::finished);
  backend->drain();
  EXPECT_EQ(resources.table.count(main), 0u);
  EXPECT_EQ(resources.table.count(), 0u);
  EXPECT_FALSE(driver->window("main")->menu.has_value());
  EXPECT_EQ(error(call("menu.items", {{"rid", menu}})), "no menu or menu item with id " + menu.dump());
}

TEST_F(FrameworkOperationsTest, ImagesKeepTheirPixelsWithinTheLimits) {
  std::vector<int> pixels;
  for (int i = 0; i < 3 * 2 * 4; ++i) {
    pixels.push_back((i * 37) % 256);
  }
  const json image = ok(call("image.new", {{"rgba", pixels}, {"width", 3}, {"height", 2}}));
  EXPECT_EQ(ok(call("image.size", {{"rid", image}})), (json{{"width", 3}, {"height", 2}}));
  EXPECT_EQ(ok(call("image.rgba", {{"rid", image}})), json(pixels));

  const std::pair<json, std::string> refused[] = {
      {{{"rgba", std::vector<int>(20, 0)}, {"width", 3}, {"height", 2}},
       "image data is 20 bytes, width * height * 4 is 24"},
      {{{"rgba", json::array()}, {"width", 0}, {"height", 2}}, "image without pixels"},
      {{{"rgba", json::array()}, {"width", 16385}, {"height", 1}},
       "invalid args `width` for command `image.new`: invalid value: integer `16385`, expected a whole number of "
       "pixels up to 16384"},
      {{{"rgba", {1, 256, 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image.new`: invalid value: sequence, expected an array of bytes"},
      {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `image.new`: invalid value: string \"AAAA\", expected an array of bytes"},
      {{{"width", 1}, {"height", 1}}, "invalid args `rgba` for command `image.new`: missing required key rgba"},
      {{{"rgba", json::array()}, {"width", 16384}, {"height", 16384}}, "image larger than 16 MiB of pixels"},
      {{{"rgba", json::array()}, {"width", 2049}, {"height", 2048}}, "image larger than 16 MiB of pixels"},
  };
  for (const auto& [args, expected] : refused) {
    EXPECT_EQ(error(call("image.new", args)), expected) << args.dump().substr(0, 80);
  }
  // Decoding is the desktop backend's (its own test); here only raw pixels.
  EXPECT_EQ(error(call("image.from_bytes", {{"bytes", {137, 80, 78, 71}}})), "image decoding is not available");
  EXPECT_EQ(error(call("image.from_path", {{"path", "picture.png"}})), "image path must be absolute");
}

// image.from_path looks before it opens and answers every file it cannot
// use alike: a pipe's waiting writer stays waiting, a device is not opened,
// a file that claims no size is not read, and what is at the path (nothing,
// a folder, a device, a secret, a picture the backend cannot decode) does
// not show in the answer.
TEST_F(FrameworkOperationsTest, ImageFromPathAnswersEveryUnusableFileAlike) {
  const auto folder = std::filesystem::temp_directory_path() / ("kestrune-images-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer that waits for a reader: the pipe's open must not release it.
  std::atomic<bool> released = false;
  std::atomic<pid_t> writer_task = 0;
  std::thread writer([&] {
    writer_task = static_cast<pid_t>(::syscall(SYS_gettid));
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    released = true;
    if (fd >= 0) {
      ::close(fd);
    }
  });
  const auto waiting = [&] {
    std::ifstream wchan("/proc/self/task/" + std::to_string(writer_task.load()) + "/wchan");
    std::string where;
    wchan >> where;
    return writer_task != 0 && where.find("partner") != std::string::npos;
  };
  // A real thread at a real pipe: waited for in real time.
  for (int i = 0; i < 5000 && !waiting(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(waiting()) << "the writer does not wait at the pipe";

  const auto secret = folder / "id_ed25519";
  std::ofstream(secret) << "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const auto locked = folder / "locked.png";
  std::ofstream(locked) << "\x89PNG";
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  const auto empty = folder / "empty.png";
  std::ofstream{empty};

  const std::string unusable = "not a readable image file";
  for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero"), folder / "missing.png", locked,
                                            secret, empty, folder, std::filesystem::path("/proc/self/pagemap")}) {
    EXPECT_EQ(error(call("image.from_path", {{"path", path.string()}})), unusable) << path;
  }
  EXPECT_FALSE(released) << "opening the pipe released its writer";

  // Release the writer by reading the pipe ourselves.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  ::close(reader);
  std::filesystem::remove_all(folder);
}

// One page message holds at most 4 MiB: a longer one is answered by its
// call id, wherever the id stands, and nothing of it is served; what a
// document holds of pictures stays within 64 MiB until it frees some.
TEST_F(FrameworkOperationsTest, MessagesAndPicturesStayWithinTheirLimits) {
  const std::string oversized = "message larger than 4 MiB";
  const std::string filler((4u << 20) + 1, 'x');
  driver->page_message("main",
                       R"({"kind":"invoke","id":9001,"cmd":"path.basename","args":{"path":")" + filler + R"("}})");
  driver->page_message("main", R"({"args":{"path":")" + filler + R"("},"cmd":"path.basename","id":9002})");
  driver->page_message("main", R"({"kind":"invoke","cmd":"path.basename","args":{"path":")" + filler + R"("}})");
  backend->drain();
  EXPECT_EQ(error(driver->reply("main", 9001)), oversized);
  EXPECT_EQ(error(driver->reply("main", 9002)), oversized);
  EXPECT_EQ(ok(call("path.basename", {{"path", "/just/" + std::string(3u << 20, 'y')}})).get<std::string>().size(),
            3u << 20);

  // 1 MiB a picture (about 2 MiB of message): 64 fill the document's budget.
  std::string pixels = "[0";
  for (int i = 1; i < 512 * 512 * 4; ++i) {
    pixels += ",0";
  }
  pixels += ']';
  const auto new_image = [&](std::uint64_t id) {
    driver->page_message("main", R"({"kind":"invoke","id":)" + std::to_string(id) +
                                     R"(,"cmd":"image.new","args":{"width":512,"height":512,"rgba":)" + pixels + "}}");
    backend->drain();
    return driver->reply("main", id);
  };
  std::vector<json> images;
  for (std::uint64_t id = 10000; id < 10064; ++id) {
    images.push_back(ok(new_image(id)));
  }
  EXPECT_EQ(error(new_image(10064)), "a page holds at most 64 MiB of pictures");
  EXPECT_EQ(error(call("image.new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}})),
            "a page holds at most 64 MiB of pictures");
  EXPECT_EQ(ok(call("resources.close", {{"rid", images.back()}})), nullptr);
  EXPECT_TRUE(ok(new_image(10065)).is_number_unsigned());
}

TEST_F(FrameworkOperationsTest, APagesMenuIsReadAndChangedThroughItsItems) {
  const json menu = ok(call(
      "menu.new",
      {{"items",
        {{{"kind", "check"}, {"id", "bold"}, {"text", "Bold"}, {"checked", true}},
         {{"kind", "submenu"}, {"id", "more"}, {"text", "More"}, {"items", {{{"id", "deep"}, {"text", "Deep"}}}}}}}}));
  const json bold = ok(call("menu.get", {{"rid", menu}, {"id", "bold"}}));
  const json deep = ok(call("menu.get", {{"rid", menu}, {"id", "deep"}}));
  EXPECT_EQ(ok(call("menu.get", {{"rid", menu}, {"id", "none"}})), nullptr);
  EXPECT_EQ(ok(call("menu.text", {{"rid", deep}})), "Deep");
  EXPECT_EQ(ok(call("menu.is_checked", {{"rid", bold}})), true);
  EXPECT_EQ(ok(call("menu.set_checked", {{"rid", bold}, {"checked", false}})), nullptr);
  EXPECT_EQ(ok(call("menu.is_checked", {{"rid", bold}})), false);
  EXPECT_EQ(ok(call("menu.set_enabled", {{"rid", deep}, {"enabled", false}})), nullptr);
  EXPECT_EQ(ok(call("menu.is_enabled", {{"rid", deep}})), false);
  EXPECT_EQ(ok(call("menu.set_text", {{"rid", bold}, {"text", "Strong"}})), nullptr);
  EXPECT_EQ(ok(call("menu.text", {{"rid", bold}})), "Strong");
  EXPECT_TRUE(error(call("menu.set_accelerator", {{"rid", bold}, {"accelerator", "Hyper+B"}}))
                  .starts_with("unknown accelerator modifier"));
  EXPECT_EQ(error(call("menu.set_checked", {{"rid", deep}, {"checked", true}})), "only check items have a check mark");

  const auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& item : ok(call("menu.items", {{"rid", menu}}))) {
      out.push_back(item["id"].get<std::string>() + ":" + item["kind"].get<std::string>());
    }
    return out;
  };
  EXPECT_EQ(ok(call("menu.append", {{"rid", menu}, {"items", {{"kind", "separator"}, {"id", "sep"}}}})), nullptr);
  EXPECT_EQ(ok(call("menu.prepend", {{"rid", menu}, {"items", {{{"id", "top"}, {"text", "Top"}}}}})), nullptr);
  EXPECT_EQ(
      ok(call("menu.insert",
              {{"rid", menu}, {"position", 2}, {"items", {{"kind", "predefined"}, {"item", "copy"}, {"id", "cp"}}}})),
      nullptr);
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"top:text", "bold:check", "cp:predefined", "more:submenu", "sep:separator"}));
  EXPECT_EQ(ok(call("menu.remove", {{"rid", menu}, {"item", bold}})), nullptr);
  const json removed = ok(call("menu.remove_at", {{"rid", menu}, {"position", 0}}));
  EXPECT_EQ(ok(call("menu.text", {{"rid", removed}})), "Top");
  EXPECT_EQ(ok(call("menu.remove_at", {{"rid", menu}, {"position", 9}})), nullptr);
  EXPECT_EQ(ids(), (std::vector<std::string>{"cp:predefined", "more:submenu", "sep:separator"}));

  // A submenu cannot hold itself or its own menu; items of unknown kinds and
  // menus as items are refused.
  const json more = ok(call("menu.get", {{"rid", menu}, {"id", "more"}}));
  EXPECT_EQ(error(call("menu.append", {{"rid", more}, {"items", more}})), "a menu cannot contain itself");
  EXPECT_EQ(error(call("menu.append", {{"rid", more}, {"items", menu}})), "no menu item with id " + menu.dump());
  EXPECT_EQ(error(call("menu.new", {{"kind", "radio"}})), "unknown menu item kind: radio");
  EXPECT_EQ(error(call("menu.text", {{"rid", 999999}})), "no menu or menu item with id 999999");
}

// What a page's menus expand to: every item counts once for each place it
// appears, at most 2048 entries and 32 levels of submenus, checked as items
// are added and as menus are installed; the document's budget counts the
// entries it made and the places they take. A refused call leaves nothing.
TEST_F(FrameworkOperationsTest, PageMenusStayWithinTheirLimitsCountingEveryPlace) {
  const std::string too_many = "a menu holds at most 2048 entries, counting an item once for each place it appears";
  const std::string too_deep = "submenus nest at most 32 levels deep";
  const auto texts = [](std::size_t n) {
    json items = json::array();
    for (std::size_t i = 0; i < n; ++i) {
      items.push_back({{"text", "t"}});
    }
    return items;
  };
  const auto held = [&] { return app->page_resources().table.count(); };
  const auto submenu_of = [&](const json& items) {
    return ok(call("menu.new", {{"kind", "submenu"}, {"items", items}}));
  };

  struct Case {
    std::string name;
    std::function<std::string()> run;  // the refusal of its last call
    std::string refusal;
  };
  const Case cases[] = {
      {"a submenu of two copies of the one before, doubling",
       [&] {
         json last = submenu_of(texts(1));  // 2 entries, then 5, 11, 23, ... 1535
         for (int i = 0; i < 9; ++i) {
           last = submenu_of(json::array({last, last}));
         }
         const json top = ok(call("menu.new", {{"items", json::array({last})}}));
         EXPECT_EQ(ok(call("menu.set_as_window_menu", {{"rid", top}})), nullptr);
         const auto before = held();
         const std::string refused = error(call("menu.new", {{"kind", "submenu"}, {"items", {last, last}}}));
         EXPECT_EQ(held(), before);
         EXPECT_EQ(error(call("menu.append", {{"rid", top}, {"items", last}})), too_many);
         EXPECT_EQ(ok(call("menu.items", {{"rid", top}})).size(), 1u);
         return refused;
       },
       too_many},
      {"items added to a submenu listed twice count twice",
       [&] {
         const json sub = submenu_of(texts(1000));
         const json top = ok(call("menu.new", {{"items", json::array({sub, sub})}}));  // 1 + 2 * 1001
         EXPECT_EQ(ok(call("menu.set_as_window_menu", {{"rid", top}})), nullptr);
         const auto before = held();
         const std::string refused = error(call("menu.append", {{"rid", sub}, {"items", texts(23)}}));
         EXPECT_EQ(held(), before);
         EXPECT_EQ(ok(call("menu.items", {{"rid", sub}})).size(), 1000u);
         EXPECT_EQ(ok(call("menu.append", {{"rid", sub}, {"items", texts(22)}})), nullptr);
         return refused;
       },
       too_many},
      {"one described menu over the limit",
       [&] {
         return error(call("menu.new", {{"items", texts(2048)}}));
       },
       too_many},
      {"a chain of existing submenus 33 deep",
       [&] {
         json last = submenu_of(texts(1));  // one level
         for (int level = 2; level <= 32; ++level) {
           last = submenu_of(json::array({last}));
         }
         EXPECT_EQ(error(call("menu.new", {{"items", json::array({last})}})), too_deep);
         return error(call("menu.new", {{"kind", "submenu"}, {"items", json::array({last})}}));
       },
       too_deep},
      {"a submenu made deeper after it was listed",
       [&] {
         json inner = submenu_of(texts(1));
         json last = inner;
         for (int level = 2; level <= 32; ++level) {
           last = submenu_of(json::array({last}));
         }
         return error(call("menu.append", {{"rid", inner}, {"items", {{"kind", "submenu"}, {"items", texts(1)}}}}));
       },
       too_deep},
      {"the application's bar with a help menu past the limit",
       [&] {
         const json bar = ok(call("menu.new", {{"items", texts(1500)}}));
         EXPECT_EQ(ok(call("menu.set_as_app_menu", {{"rid", bar}})), nullptr);
         const json help = submenu_of(texts(600));
         return error(call("menu.set_as_help_menu", {{"rid", help}}));
       },
       "the menu bar holds at most 2048 entries"},
      {"a document's menus and items",
       [&] {
         for (int i = 0; i < 8; ++i) {
           ok(call("menu.new", {{"items", texts(1023)}}));  // 1024 entries each
         }
         return error(call("menu.new", json::object()));
       },
       "a page holds at most 8192 menus and menu items"},
      {"a document's places in menus",
       [&] {
         const json item = ok(call("menu.new", {{"kind", "text"}, {"text", "again"}}));
         for (int i = 0; i < 8; ++i) {
           ok(call("menu.new", {{"items", json(std::vector<json>(2000, item))}}));
         }
         const json last = ok(call("menu.new", {{"items", json(std::vector<json>(384, item))}}));
         return error(call("menu.append", {{"rid", last}, {"items", item}}));
       },
       "a page holds at most 16384 places in its menus"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.run(), c.refusal) << c.name;
    // A new document, holding nothing.
    ASSERT_TRUE(app->get_window("main")->reload());
    driver->report_load("main", shellkit::PageLoadPhase::started);
    driver->report_load("main", shellkit::PageLoadPhase::finished);
    backend->drain();
    ASSERT_EQ(held(), 0u) << c.name;
  }
}

TEST_F(FrameworkOperationsTest, OnlyThePageThatBuiltAMenuHearsItsItems) {
  ASSERT_TRUE(open_site());
  load("torn-b", "https://kestrune.com/site");
  driver->page_listen("main", "shellkit://menu-event");
  driver->page_listen("torn-b", "shellkit://menu-event");
  const json menu = ok(call("menu.new", {{"items",
                                          {{{"kind", "submenu"},
                                            {"text", "Format"},
                                            {"items", {{{"kind", "check"}, {"id", "bold"}, {"text", "Bold"}}}}}}}}));
  const json bold = ok(call("menu.get", {{"rid", menu}, {"id", "bold"}}));
  // Another document cannot use or close it.
  EXPECT_EQ(error(call("menu.text", {{"rid", bold}}, "torn-b")), "no menu or menu item with id " + bold.dump());
  EXPECT_EQ(error(call("resources.close", {{"rid", menu}}, "torn-b")), "no resource with id " + menu.dump());

  ASSERT_EQ(ok(call("menu.set_as_window_menu", {{"rid", menu}})), nullptr);
  const auto& bar = driver->window("main")->menu;
  ASSERT_TRUE(bar.has_value());
  ASSERT_EQ(bar->submenus.size(), 1u);
  ASSERT_EQ(bar->submenus[0].children.size(), 1u);
  const shellkit::MenuItem item = bar->submenus[0].children[0];  // a copy: the bar is replaced below
  EXPECT_EQ(item.kind, shellkit::MenuItem::Kind::check);
  EXPECT_FALSE(driver->window("torn-b")->menu.has_value());

  driver->choose_menu_item(item.id);
  backend->drain();
  const auto heard = driver->page_events("main", "shellkit://menu-event");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["payload"], (json{{"id", "bold"}}));
  EXPECT_TRUE(driver->page_events("torn-b", "shellkit://menu-event").empty());
  EXPECT_EQ(ok(call("menu.is_checked", {{"rid", bold}})), true);

  // The application's default menu, copied and installed as the bar: the
  // shell's own items, whose activations no page hears.
  const auto shell_menu = driver->menu();
  ASSERT_TRUE(shell_menu.has_value());
  const json copy = ok(call("menu.create_default", json::object()));
  EXPECT_EQ(ok(call("menu.items", {{"rid", copy}})).size(), shell_menu->submenus.size());
  ASSERT_EQ(ok(call("menu.set_as_app_menu", {{"rid", copy}})), nullptr);
  ASSERT_TRUE(driver->menu().has_value());
  EXPECT_EQ(driver->menu()->submenus.size(), shell_menu->submenus.size());
  EXPECT_EQ(driver->menu()->submenus[0].children[0].label, shell_menu->submenus[0].children[0].label);

  // A page's menu as the application bar goes when its document does; the
  // shell's own comes back.
  ASSERT_EQ(ok(call("menu.set_as_app_menu", {{"rid", menu}})), nullptr);
  EXPECT_EQ(driver->menu()->submenus.size(), 1u);
  load("main", "https://kestrune.com/dashboard/other");
  ASSERT_TRUE(driver->menu().has_value());
  EXPECT_EQ(driver->menu()->submenus.size(), shell_menu->submenus.size());
  driver->choose_menu_item(item.id);  // a stale item: nobody hears it
  backend->drain();
  EXPECT_EQ(driver->page_events("main", "shellkit://menu-event").size(), 1u);
}

TEST_F(FrameworkOperationsTest, PopUpsShowAtThePointerOrAtAPosition) {
  const json menu = ok(call("menu.new", {{"items", {{{"id", "a"}, {"text", "A"}}}}}));
  EXPECT_EQ(ok(call("menu.popup", {{"rid", menu}})), nullptr);
  EXPECT_EQ(ok(call("menu.popup", {{"rid", menu}, {"position", {{"x", 40}, {"y", 12}}}})), nullptr);
  const auto& popups = driver->window("main")->popups;
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_FALSE(popups[0].at.has_value());
  EXPECT_EQ(popups[1].at, (shellkit::Position{40, 12}));
  EXPECT_EQ(popups[1].menu.submenus.at(0).label, "A");
  EXPECT_TRUE(
      error(call("menu.popup", {{"rid", menu}, {"position", {{"x", "1"}}}})).starts_with("invalid args `position`"));
}

// --- Tray icons ---

TEST_F(FrameworkOperationsTest, ATrayIconShowsWhatThePageGaveIt) {
  const json pixels = std::vector<int>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9};
  const json image = ok(call("image.new", {{"rgba", pixels}, {"width", 2}, {"height", 2}}));
  const json menu = ok(
      call("menu.new", {{"items",
                         {{{"kind", "check"}, {"id", "mute"}, {"text", "Mute"}},
                          {{"kind", "separator"}},
                          {{"kind", "submenu"}, {"text", "More"}, {"items", {{{"id", "a"}, {"text", "About"}}}}}}}}));
  const json rid = ok(call(
      "tray.new", {{"id", "inbox"}, {"icon", image}, {"menu", menu}, {"title", "Kestrune"}, {"tooltip", "3 unread"}}));
  ASSERT_TRUE(rid.is_number_unsigned()) << rid.dump();
  auto& tray = driver->tray();
  const auto shown = [&]() -> const shellkit::TrayIcon& { return tray.icon(rid.get<std::uint64_t>())->icon; };
  ASSERT_NE(tray.icon(rid.get<std::uint64_t>()), nullptr);
  EXPECT_EQ(shown().title, "Kestrune");
  EXPECT_EQ(shown().tooltip, "3 unread");
  ASSERT_TRUE(shown().picture.has_value());
  EXPECT_EQ(json(shown().picture->rgba), pixels);
  EXPECT_TRUE(shown().visible);
  EXPECT_TRUE(shown().menu_on_left_click);
  ASSERT_TRUE(shown().menu.has_value());
  ASSERT_EQ(shown().menu->submenus.size(), 3u);
  EXPECT_EQ(shown().menu->submenus[0].kind, shellkit::MenuItem::Kind::check);
  EXPECT_EQ(shown().menu->submenus[1].kind, shellkit::MenuItem::Kind::separator);
  EXPECT_EQ(shown().menu->submenus[2].children.at(0).label, "About");
  EXPECT_EQ(shown().icon_folder, user_home / "runtime/com.kestrune.desktop/tray");
  EXPECT_TRUE(std::filesystem::is_directory(shown().icon_folder));
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "inbox"}})), rid);
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "other"}})), nullptr);
  EXPECT_EQ(error(call("tray.new", {{"id", "inbox"}})), "a tray icon with id inbox exists already");

  // Each setter changes what the tray shows, and nothing else.
  const json other = ok(call("image.new", {{"rgba", std::vector<int>(4, 200)}, {"width", 1}, {"height", 1}}));
  struct Case {
    const char* op;
    json args;
    std::function<bool(const shellkit::TrayIcon&)> shows;
  };
  const Case cases[] = {
      {"tray.set_title", {{"title", "Mail"}}, [](const auto& i) { return i.title == "Mail"; }},
      {"tray.set_tooltip", {{"tooltip", "4 unread"}}, [](const auto& i) { return i.tooltip == "4 unread"; }},
      {"tray.set_tooltip", {{"tooltip", nullptr}}, [](const auto& i) { return i.tooltip.empty(); }},
      {"tray.set_visible", {{"visible", false}}, [](const auto& i) { return !i.visible; }},
      {"tray.set_show_menu_on_left_click", {{"show", false}}, [](const auto& i) { return !i.menu_on_left_click; }},
      {"tray.set_icon", {{"icon", other}}, [](const auto& i) { return i.picture && i.picture->width == 1; }},
      {"tray.set_icon_as_template",
       {{"asTemplate", true}},
       [](const auto& i) { return i.picture && i.picture->width == 1; }},
      {"tray.set_icon_with_as_template",
       {{"icon", image}, {"asTemplate", true}},
       [](const auto& i) { return i.picture && i.picture->width == 2; }},
      {"tray.set_icon", {{"icon", nullptr}}, [](const auto& i) { return !i.picture; }},
      {"tray.set_temp_dir_path",
       {{"path", (user_home / ".cache//com.kestrune.desktop/icons/").string()}},
       [&](const auto& i) { return i.icon_folder == user_home / ".cache/com.kestrune.desktop/icons/"; }},
      {"tray.set_menu", {{"menu", nullptr}}, [](const auto& i) { return !i.menu; }},
  };
  for (const auto& c : cases) {
    json args = c.args;
    args["rid"] = rid;
    EXPECT_EQ(ok(call(c.op, args)), nullptr) << c.op;
    EXPECT_TRUE(c.shows(shown())) << c.op << " " << c.args.dump();
  }
  // A bad argument is refused in the bridge's one wording for every call.
  const std::string bad_title = error(call("tray.set_title", {{"rid", rid}, {"title", 3}}));
  EXPECT_TRUE(bad_title.starts_with("invalid args `title` for command ")) << bad_title;
  EXPECT_TRUE(bad_title.ends_with("expected a string or null")) << bad_title;
  const std::string bad_bytes = error(call("tray.set_icon", {{"rid", rid}, {"icon", {1, 256}}}));
  EXPECT_TRUE(bad_bytes.starts_with("invalid args `icon` for command ")) << bad_bytes;
  const std::pair<const char*, json> refused[] = {
      {"tray.set_icon", {{"rid", rid}, {"icon", menu}}},
      {"tray.set_icon", {{"rid", rid}, {"icon", {137, 80, 78, 71}}}},  // a file's bytes go to the decoder
      {"tray.set_menu", {{"rid", rid}, {"menu", image}}},
      {"tray.set_temp_dir_path", {{"rid", rid}, {"path", "relative/icons"}}},
      {"tray.set_visible", {{"rid", image}, {"visible", true}}},
  };
  const std::string expected[] = {
      "no image with id " + menu.dump(),      "image decoding is not available",
      "no menu with id " + image.dump(),      "the tray's folder must be an absolute path",
      "no tray icon with id " + image.dump(),
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(error(call(refused[i].first, refused[i].second)), expected[i]) << refused[i].first;
  }

  // A menu installed later follows the page's changes to it.
  EXPECT_EQ(ok(call("tray.set_menu", {{"rid", rid}, {"menu", menu}})), nullptr);
  const json mute = ok(call("menu.get", {{"rid", menu}, {"id", "mute"}}));
  EXPECT_EQ(ok(call("menu.set_text", {{"rid", mute}, {"text", "Silence"}})), nullptr);
  EXPECT_EQ(shown().menu->submenus.at(0).label, "Silence");

  EXPECT_EQ(ok(call("tray.remove_by_id", {{"id", "inbox"}})), true);
  EXPECT_EQ(ok(call("tray.remove_by_id", {{"id", "inbox"}})), false);
  EXPECT_EQ(tray.page_icons(), 0u);
}

// What pages make has one owner, the application's PageResources: it tells
// its listener (the program's own icon, which steps aside) how many of the
// pages' tray icons the tray shows, and a new document leaves nothing of the
// old one's in it.
TEST_F(FrameworkOperationsTest, PageResourcesTellHowManyPageTrayIconsShow) {
  const auto heard = std::make_shared<std::vector<std::size_t>>();
  app->page_resources().on_trays_shown = [heard](std::size_t shown) { heard->push_back(shown); };
  const json first = ok(call("tray.new", {{"id", "a"}}));
  ok(call("tray.new", {{"id", "b"}}));
  EXPECT_EQ(ok(call("tray.set_visible", {{"rid", first}, {"visible", false}})), nullptr);
  EXPECT_EQ(ok(call("menu.new", json::object())).is_number_unsigned(), true);
  EXPECT_EQ(app->page_resources().count(), 3u);
  driver->report_load("main", shellkit::PageLoadPhase::started);
  EXPECT_EQ(*heard, (std::vector<std::size_t>{1, 2, 1, 0}));
  EXPECT_EQ(app->page_resources().count(), 0u);
  EXPECT_EQ(driver->tray().page_icons(), 0u);
}

// A page may name a folder for the tray's pictures only in the shell's own
// runtime or cache folder: anywhere else the call is refused and nothing is
// made, and a link found on the way is not followed.
TEST_F(FrameworkOperationsTest, TheTrayFolderIsOneOfTheShellsOwn) {
  namespace fs = std::filesystem;
  const json rid = ok(call("tray.new", {{"id", "t"}}));
  const fs::path runtime = user_home / "runtime/com.kestrune.desktop";
  fs::create_directories(user_home / "elsewhere");
  fs::create_directories(runtime);
  fs::create_symlink(user_home / "elsewhere", runtime / "link");
  const auto everything = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(user_home)) {
      found.push_back(entry.path());
    }
    std::ranges::sort(found);
    return found;
  };
  const auto before = everything();
  const std::string refusal = "the tray's folder must be in the shell's runtime folder (" + runtime.string() +
                              ") or its cache folder (" + (user_home / ".cache/com.kestrune.desktop").string() + ")";
  const std::string too_deep = "the tray's folder lies at most 8 levels below the shell's runtime or cache folder";
  std::string nested_200001;
  for (int i = 0; i < 200'001; ++i) {
    nested_200001 += "/a";
  }
  struct Case {
    const char* what;
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {"a new tree in user_home", user_home / "a/deep/new/tree", refusal},
      {"a file of the user's configuration", user_home / ".config/mimeapps.list", refusal},
      {"the shell's own window state", user_home / ".config/com.kestrune.desktop/.window-state.json", refusal},
      {"a way out with ..", runtime / "../../.config/autostart", refusal},
      {"a folder beside the runtime one", user_home / "runtime/com.kestrune.desktop-other", refusal},
      {"a link in the runtime folder", runtime / "link/icons",
       "the tray's folder cannot be used: not a folder of the user's own: " + (runtime / "link").string()},
      {"nine levels down", runtime / "1/2/3/4/5/6/7/8/9", too_deep},
      {"nine levels down in the cache", user_home / ".cache/com.kestrune.desktop/1/2/3/4/5/6/7/8/9", too_deep},
      {"a path's worth of levels", runtime.string() + std::string(2040, '/') + "/a/b/c/d/e/f/g/h/i", too_deep},
      {"longer than a path", runtime.string() + nested_200001, "the tray's folder path is longer than 4095 bytes"},
      {"a path's length of one folder", runtime / std::string(4096, 'x'),
       "the tray's folder path is longer than 4095 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error(call("tray.set_temp_dir_path", {{"rid", rid}, {"path", c.path.string()}})), c.error) << c.what;
    EXPECT_EQ(everything(), before) << c.what;
    EXPECT_EQ(error(call("tray.new", {{"tempDirPath", c.path.string()}})), c.error) << c.what;
    EXPECT_EQ(everything(), before) << c.what;
  }
  // Under the runtime folder, a missing folder is made owner-only.
  EXPECT_EQ(ok(call("tray.set_temp_dir_path", {{"rid", rid}, {"path", (runtime / "a/b").string()}})), nullptr);
  EXPECT_EQ(fs::status(runtime / "a/b").permissions(), fs::perms::owner_all);
  EXPECT_EQ(driver->tray().icon(rid.get<std::uint64_t>())->icon.icon_folder, runtime / "a/b");
  EXPECT_EQ(ok(call("tray.set_temp_dir_path", {{"rid", rid}, {"path", (runtime / "1/2/3/4/5/6/7/8").string()}})),
            nullptr);
  EXPECT_TRUE(fs::is_directory(runtime / "1/2/3/4/5/6/7/8"));

  // Without a runtime folder there is no default one (the tray shows the
  // pixels only), and no folder under the temporary one either.
  unsetenv("XDG_RUNTIME_DIR");
  const json bare = ok(call("tray.new", {{"id", "bare"}}));
  EXPECT_EQ(driver->tray().icon(bare.get<std::uint64_t>())->icon.icon_folder, fs::path());
  EXPECT_EQ(error(call("tray.set_temp_dir_path", {{"rid", bare}, {"path", (runtime / "c").string()}})),
            "the tray's folder must be in the shell's cache folder (" +
                (user_home / ".cache/com.kestrune.desktop").string() + ")");
  EXPECT_FALSE(fs::exists(runtime / "c"));
}

// A document keeps to a few tray icons; the next is refused and the tray
// gets nothing more. A new document starts afresh.
// Changes to items a bar shows are shown together: a flood of them in one
// turn of the loop rebuilds the bar once, with the last of each.
TEST_F(FrameworkOperationsTest, AFloodOfMenuChangesRebuildsTheBarOnce) {
  std::vector<json> items;
  for (int i = 0; i < 100; ++i) {
    items.push_back({{"id", "i" + std::to_string(i)}, {"text", "item"}});
  }
  const json menu = ok(call("menu.new", {{"items", {{{"kind", "submenu"}, {"text", "Many"}, {"items", items}}}}}));
  ASSERT_EQ(ok(call("menu.set_as_window_menu", {{"rid", menu}})), nullptr);
  const json last = ok(call("menu.get", {{"rid", menu}, {"id", "i99"}}));
  const std::size_t before = driver->menu_builds();
  std::vector<std::uint64_t> calls;
  for (int i = 0; i < 1500; ++i) {
    calls.push_back(driver->invoke("main", "menu.set_text", {{"rid", last}, {"text", "text " + std::to_string(i)}}));
  }
  backend->drain();
  for (const auto id : calls) {
    ASSERT_EQ(ok(driver->reply("main", id)), nullptr);
  }
  EXPECT_EQ(driver->menu_builds(), before + 1);
  const auto& bar = driver->window("main")->menu;
  ASSERT_TRUE(bar.has_value());
  EXPECT_EQ(bar->submenus[0].children[99].label, "text 1499");
}

// Messages the engine hands over one loop turn at a time (each turn hands
// over the next, as a flood from the page arrives) still cost one rebuild,
// once they are all served: the rebuild waits until the loop is idle.
TEST_F(FrameworkOperationsTest, MenuChangesArrivingTurnByTurnRebuildTheBarOnceIdle) {
  const json menu =
      ok(call("menu.new", {{"items", {{{"kind", "submenu"}, {"text", "S"}, {"items", {{{"id", "x"}}}}}}}}));
  ASSERT_EQ(ok(call("menu.set_as_window_menu", {{"rid", menu}})), nullptr);
  const json item = ok(call("menu.get", {{"rid", menu}, {"id", "x"}}));
  const std::size_t before = driver->menu_builds();
  std::vector<std::uint64_t> calls;
  std::function<void()> next = [&] {
    calls.push_back(driver->invoke("main", "menu.set_text", {{"rid", item}, {"text", std::to_string(calls.size())}}));
    if (calls.size() < 1500) {
      backend->post(next);
    }
  };
  backend->post(next);
  backend->drain();
  ASSERT_EQ(calls.size(), 1500u);
  for (const auto id : calls) {
    ASSERT_EQ(ok(driver->reply("main", id)), nullptr);
  }
  EXPECT_EQ(driver->menu_builds(), before + 1);
  EXPECT_EQ(driver->window("main")->menu->submenus.at(0).children.at(0).label, "1499");
}

// A change rebuilds only the bars and tray menus that show the changed entry
// (at any depth, an item shown in several places in each), once for all the
// changes of a turn; an entry shown nowhere rebuilds nothing. A close
// rebuilds them all, once.
TEST_F(FrameworkOperationsTest, OnlyTheBarsAndTraysShowingAChangeAreRebuilt) {
  const auto menu_of = [&](const json& items) { return ok(call("menu.new", {{"items", items}})); };
  const json shared = ok(call("menu.new", {{"kind", "check"}, {"id", "shared"}, {"text", "Shared"}}));
  const json app_bar = menu_of({{{"kind", "submenu"}, {"id", "sa"}, {"text", "A"}, {"items", {{{"id", "a"}}}}}});
  const json window_bar =
      menu_of({{{"kind", "submenu"},
                {"id", "sw"},
                {"text", "W"},
                {"items", {{{"kind", "submenu"}, {"id", "deep"}, {"items", {{{"id", "w"}}}}}, shared}}}});
  const json tray_menu = menu_of(json::array({{{"id", "t"}}}));
  const json other_tray_menu = menu_of(json::array({shared}));
  const json loose = ok(call("menu.new", {{"kind", "text"}, {"text", "in no menu"}}));
  ASSERT_EQ(ok(call("menu.set_as_app_menu", {{"rid", app_bar}})), nullptr);
  ASSERT_EQ(ok(call("menu.set_as_window_menu", {{"rid", window_bar}})), nullptr);
  const auto tray = ok(call("tray.new", {{"menu", tray_menu}})).get<std::uint64_t>();
  const auto other_tray = ok(call("tray.new", {{"menu", other_tray_menu}})).get<std::uint64_t>();
  const auto in = [&](const json& m, const char* id) { return ok(call("menu.get", {{"rid", m}, {"id", id}})); };
  const json a = in(app_bar, "a"), sa = in(app_bar, "sa"), w = in(window_bar, "w"), deep = in(window_bar, "deep");
  const json t = in(tray_menu, "t");

  struct Rebuilt {
    std::size_t app, window;
    int tray, other_tray;
    bool operator==(const Rebuilt&) const = default;
  };
  const auto counts = [&] {
    return Rebuilt{driver->app_menu_builds(), driver->window("main")->menu_builds, driver->tray().icon(tray)->updates,
                   driver->tray().icon(other_tray)->updates};
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, json>> calls;  // sent in one turn
    Rebuilt rebuilt;
  };
  const Case cases[] = {
      {"an item of the application's bar", {{"menu.set_text", {{"rid", a}, {"text", "A2"}}}}, {1, 0, 0, 0}},
      {"an item two submenus down the window's bar",
       {{"menu.set_enabled", {{"rid", w}, {"enabled", false}}}},
       {0, 1, 0, 0}},
      {"a tray menu's item, twice",
       {{"menu.set_text", {{"rid", t}, {"text", "1"}}}, {"menu.set_text", {{"rid", t}, {"text", "2"}}}},
       {0, 0, 1, 0}},
      {"an item in the window's bar and a tray menu",
       {{"menu.set_checked", {{"rid", shared}, {"checked", true}}}},
       {0, 1, 0, 1}},
      {"an item in no menu", {{"menu.set_text", {{"rid", loose}, {"text", "still in none"}}}}, {0, 0, 0, 0}},
      {"an item added to a submenu of the application's bar",
       {{"menu.append", {{"rid", sa}, {"items", loose}}}},
       {1, 0, 0, 0}},
      {"the item added, changed", {{"menu.set_text", {{"rid", loose}, {"text", "in A"}}}}, {1, 0, 0, 0}},
      {"an item taken from a tray menu", {{"menu.remove", {{"rid", tray_menu}, {"item", t}}}}, {0, 0, 1, 0}},
      {"the item taken, changed", {{"menu.set_text", {{"rid", t}, {"text", "gone"}}}}, {0, 0, 0, 0}},
      {"a submenu's first item taken by position",
       {{"menu.remove_at", {{"rid", deep}, {"position", 0}}}},
       {0, 1, 0, 0}},
      {"the window's bar installed again, and the application's",
       {{"menu.set_as_window_menu", {{"rid", window_bar}}}, {"menu.set_as_app_menu", {{"rid", app_bar}}}},
       {1, 1, 0, 0}},
      {"changes to both bars and both trays",
       {{"menu.set_text", {{"rid", a}, {"text", "A3"}}},
        {"menu.set_text", {{"rid", shared}, {"text", "S"}}},
        {"menu.append", {{"rid", tray_menu}, {"items", t}}}},
       {1, 1, 1, 1}},
      // A closed entry leaves every menu that listed it: all are rebuilt, once.
      {"an item of the application's bar closed, and one shown nowhere",
       {{"resources.close", {{"rid", loose}}}, {"resources.close", {{"rid", w}}}},
       {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const Rebuilt before = counts();
    std::vector<std::uint64_t> sent;
    for (const auto& [command, args] : c.calls) {
      sent.push_back(driver->invoke("main", command, args));
    }
    backend->drain();
    for (const auto id : sent) {
      EXPECT_TRUE(driver->reply("main", id)->value("ok", false)) << c.what << ": " << driver->reply("main", id)->dump();
    }
    const Rebuilt after = counts();
    EXPECT_EQ((Rebuilt{after.app - before.app, after.window - before.window, after.tray - before.tray,
                       after.other_tray - before.other_tray}),
              c.rebuilt)
        << c.what;
  }
  // What the rebuilt ones show is the pages' latest.
  ASSERT_TRUE(driver->menu().has_value());
  EXPECT_EQ(driver->menu()->submenus.at(0).children.at(0).label, "A3");
  EXPECT_EQ(driver->menu()->submenus.at(0).children.size(), 1u);  // "in A" was closed
  const auto& window_shown = driver->window("main")->menu->submenus.at(0).children;
  EXPECT_TRUE(window_shown.at(0).children.empty());  // w was taken by position
  EXPECT_EQ(window_shown.at(1).label, "S");
  EXPECT_TRUE(window_shown.at(1).checked);
  EXPECT_EQ(driver->tray().icon(other_tray)->icon.menu->submenus.at(0).label, "S");
  EXPECT_EQ(driver->tray().icon(tray)->icon.menu->submenus.at(0).label, "gone");
}

// The texts a document leaves with the shell count in bytes: one holds at
// most 64 KiB, all of them (menu and tray texts and ids, the events it
// listens to) 16 MiB; a refused call changes nothing, and a new document
// starts afresh.
TEST_F(FrameworkOperationsTest, TheTextsADocumentLeavesAreBudgeted) {
  const std::string one_text = "a page holds at most 64 KiB in one text";
  const std::string all_texts = "a page holds at most 16 MiB of texts";
  const std::string most(64u << 10, 'n');
  const std::string over = most + "n";
  EXPECT_EQ(error(call("event.listen", {{"event", over}})), one_text);
  EXPECT_EQ(error(call("menu.new", {{"items", {{{"text", "a"}}, {{"text", over}}}}})), one_text);
  EXPECT_EQ(error(call("menu.new", {{"items", {{{"id", over}}}}})), one_text);
  EXPECT_EQ(error(call("tray.new", {{"tooltip", over}})), one_text);
  EXPECT_EQ(driver->tray().page_icons(), 0u);
  const json item = ok(call("menu.new", {{"kind", "text"}, {"text", "short"}}));
  EXPECT_EQ(error(call("menu.set_text", {{"rid", item}, {"text", over}})), one_text);
  EXPECT_EQ(ok(call("menu.text", {{"rid", item}})), "short");
  const json tray = ok(call("tray.new", {{"title", "t"}}));
  EXPECT_EQ(error(call("tray.set_title", {{"rid", tray}, {"title", over}})), one_text);

  // Event names of 64 KiB (and 64 bytes a listener) fill the 16 MiB.
  int listened = 0;
  for (; listened < 300; ++listened) {
    const json reply = call("event.listen", {{"event", most}});
    if (!reply.value("ok", false)) {
      EXPECT_EQ(reply.value("error", ""), all_texts);
      break;
    }
  }
  EXPECT_EQ(listened, 255);
  EXPECT_EQ(error(call("menu.new", {{"kind", "text"}, {"text", std::string(60u << 10, 't')}})), all_texts);
  EXPECT_EQ(error(call("tray.set_tooltip", {{"rid", tray}, {"tooltip", std::string(60u << 10, 't')}})), all_texts);
  EXPECT_EQ(ok(call("menu.set_text", {{"rid", item}, {"text", "s"}})), nullptr);  // shorter always fits

  driver->report_load("main", shellkit::PageLoadPhase::started);
  backend->drain();
  EXPECT_TRUE(call("event.listen", {{"event", most}}).value("ok", false));
  EXPECT_TRUE(call("menu.new", {{"kind", "text"}, {"text", most}}).value("ok", false));
}

TEST_F(FrameworkOperationsTest, ADocumentShowsAFewTrayIconsAtMost) {
  const auto most = shellkit::document_budget.tray_icons;
  for (std::size_t i = 0; i < most; ++i) {
    ASSERT_TRUE(ok(call("tray.new", json::object())).is_number_unsigned()) << i;
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(error(call("tray.new", {{"title", "one more"}})),
              "a page holds at most " + std::to_string(most) + " tray icons")
        << i;
  }
  EXPECT_EQ(driver->tray().page_icons(), most);
  load("main", "https://kestrune.com/dashboard");
  EXPECT_EQ(driver->tray().page_icons(), 0u);
  EXPECT_TRUE(ok(call("tray.new", json::object())).is_number_unsigned());
}

TEST_F(FrameworkOperationsTest, TrayClicksReachOnlyThePageThatMadeTheIcon) {
  ASSERT_TRUE(open_site());
  load("torn-b", "https://kestrune.com/site");
  for (const char* label : {"main", "torn-b"}) {
    driver->page_listen(label, "shellkit://tray-event");
    driver->page_listen(label, "shellkit://menu-event");
  }
  const json menu = ok(call("menu.new", {{"items", {{{"kind", "check"}, {"id", "mute"}, {"text", "Mute"}}}}}));
  const json rid = ok(call("tray.new", {{"id", "inbox"}, {"menu", menu}, {"showMenuOnLeftClick", false}}));
  const auto id = rid.get<std::uint64_t>();
  auto& tray = driver->tray();
  EXPECT_EQ(error(call("tray.set_title", {{"rid", rid}, {"title", "x"}}, "torn-b")),
            "no tray icon with id " + rid.dump());
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "inbox"}}, "torn-b")), nullptr);

  ASSERT_TRUE(tray.click(id, {shellkit::TrayClick::Button::left, 1200, 5}));
  ASSERT_TRUE(tray.click(id, {shellkit::TrayClick::Button::middle, 0, 0}));
  backend->drain();
  const auto clicks = driver->page_events("main", "shellkit://tray-event");
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0]["payload"], (json{{"id", "inbox"},
                                        {"rid", rid},
                                        {"type", "click"},
                                        {"button", "left"},
                                        {"position", {{"x", 1200}, {"y", 5}}}}));
  EXPECT_EQ(clicks[1]["payload"]["button"], "middle");

  ASSERT_TRUE(tray.choose(id, "Mute"));
  backend->drain();
  const auto chosen = driver->page_events("main", "shellkit://menu-event");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0]["payload"], (json{{"id", "mute"}}));
  EXPECT_EQ(ok(call("menu.is_checked", {{"rid", ok(call("menu.get", {{"rid", menu}, {"id", "mute"}}))}})), true);
  EXPECT_TRUE(driver->page_events("torn-b", "shellkit://tray-event").empty());
  EXPECT_TRUE(driver->page_events("torn-b", "shellkit://menu-event").empty());
}

TEST_F(FrameworkOperationsTest, WithoutATrayNewAnswersWhatIsMissingAndTheShellRunsOn) {
  auto& tray = driver->tray();
  tray.set_host_present(false);
  const auto before = app->page_resources().table.count();
  EXPECT_EQ(error(call("tray.new", {{"id", "inbox"}, {"title", "Kestrune"}})), shellkit::no_tray_host_error);
  EXPECT_NE(std::string_view(shellkit::no_tray_host_error).find("org.kde.StatusNotifierWatcher"),
            std::string_view::npos);
  EXPECT_EQ(app->page_resources().table.count(), before);
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "inbox"}})), nullptr);
  EXPECT_EQ(tray.page_icons(), 0u);
  EXPECT_TRUE(ok(call("menu.new", {{"items", json::array()}})).is_number_unsigned());

  // The panel starts: icons can be made, and a restart announces them again.
  tray.set_host_present(true);
  const json rid = ok(call("tray.new", {{"id", "inbox"}}));
  const auto id = rid.get<std::uint64_t>();
  EXPECT_EQ(tray.icon(id)->registrations, 1);
  tray.set_host_present(false);
  tray.set_host_present(true);
  ASSERT_NE(tray.icon(id), nullptr);
  EXPECT_EQ(tray.icon(id)->registrations, 2);
}

TEST_F(FrameworkOperationsTest, ATrayIconGoesWithItsDocument) {
  const shellkit::WindowId main = driver->window("main")->id;
  auto& tray = driver->tray();
  const json kept = ok(call("tray.new", {{"id", "a"}}));
  const json closed = ok(call("tray.new", {{"id", "b"}}));
  EXPECT_EQ(tray.page_icons(), 2u);
  EXPECT_EQ(ok(call("resources.close", {{"rid", closed}})), nullptr);
  EXPECT_EQ(tray.page_icons(), 1u);
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "b"}})), nullptr);

  ASSERT_TRUE(app->get_window(main)->reload());
  driver->report_load("main", shellkit::PageLoadPhase::started);
  driver->report_load("main", shellkit::PageLoadPhase::finished);
  backend->drain();
  EXPECT_EQ(tray.page_icons(), 0u);
  EXPECT_EQ(app->page_resources().table.count(main), 0u);
  EXPECT_EQ(error(call("tray.set_title", {{"rid", kept}, {"title", "x"}})), "no tray icon with id " + kept.dump());
}

}  // namespace
}  // namespace kestrune::testing
