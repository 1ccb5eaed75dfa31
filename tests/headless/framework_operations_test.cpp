// The framework's own operations and the product's commands as the product's
// page calls them: every operation its access rules grant is served by a row
// of the tables, and answers. (The framework's operations on their own are
// tested in tests/framework.)

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "shellkit/operations/catalog.h"
#include "src/commands.h"
#include "src/settings.h"
#include "tests/headless/shell_fixture.h"
#include "tests/support/private_home.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

class FrameworkOperationsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The user's folders, private to the test: the tray writes its pictures there.
    private_home.emplace(config_dir().parent_path() / "home");
    user_home = private_home->path();
    // No update server and no notification server: both commands answer
    // without leaving the machine.
    start({}, [](shellkit::Settings& settings) { settings.service_settings["updater"]["endpoints"] = json::array(); });
    ASSERT_EQ(status, 0) << errors.str();
    load("main", "https://kestrune.com/dashboard");
  }

  void TearDown() override {
    ShellTest::TearDown();
    private_home.reset();
  }

  std::optional<shellkit::testing::PrivateHome> private_home;
  std::filesystem::path user_home;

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
  // The static table is built at the first call and lives to the end of the process, which is why
  // a reference to it can be returned.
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

// The product's own menu bar as pages see it (the framework's own test of
// these operations, on an application bar of its own, is in tests/framework):
// a page copies it with menu.create_default and installs the copy; a page's
// menu as the application bar goes when its document does, and the product's
// comes back.
TEST_F(FrameworkOperationsTest, ThePagesCopyTheProductsMenuAndItComesBack) {
  const auto titles = [](const std::optional<shellkit::Menu>& bar) {
    std::vector<std::string> out;
    for (const auto& submenu : bar.value_or(shellkit::Menu{}).submenus) {
      out.push_back(submenu.label);
    }
    return out;
  };
  const auto product_bar = titles(driver->menu());
  ASSERT_GT(product_bar.size(), 1u);
  const json copy = ok(call("menu.create_default", json::object()));
  std::vector<std::string> copied;
  for (const auto& item : ok(call("menu.items", {{"rid", copy}}))) {
    copied.push_back(ok(call("menu.text", {{"rid", item["rid"]}})).get<std::string>());
  }
  EXPECT_EQ(copied, product_bar);
  ASSERT_EQ(ok(call("menu.set_as_app_menu", {{"rid", copy}})), nullptr);
  EXPECT_EQ(titles(driver->menu()), product_bar);

  const json page_bar = ok(call("menu.new", {{"items", {{{"kind", "submenu"}, {"text", "Format"}}}}}));
  ASSERT_EQ(ok(call("menu.set_as_app_menu", {{"rid", page_bar}})), nullptr);
  EXPECT_EQ(titles(driver->menu()), std::vector<std::string>{"Format"});
  load("main", "https://kestrune.com/dashboard/other");
  EXPECT_EQ(titles(driver->menu()), product_bar);
}

}  // namespace
}  // namespace kestrune::testing
