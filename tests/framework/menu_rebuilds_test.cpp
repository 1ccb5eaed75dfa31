// When the bars and tray menus that show a page's menus are rebuilt: once a
// turn of the loop, and only those that show a change.

#include <functional>

#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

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

}  // namespace
}  // namespace shellkit::testing
