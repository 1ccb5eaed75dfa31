// The menu group: a page's menus read and changed through their items, heard
// only by the page that built them, installed as bars and shown as pop-ups.

#include "shellkit/menu/menu_model.h"
#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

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

TEST_F(FrameworkOperationsTest, OnlyThePageThatBuiltAMenuHearsItsItems) {
  // The application's own bar, as a program of the framework sets it.
  Menu own;
  own.submenus.push_back(MenuItem::submenu("File", {*MenuItem::text_item("quit", "Quit", true, std::nullopt)}));
  own.submenus.push_back(MenuItem::submenu("Help", {*MenuItem::text_item("about", "About", true, std::nullopt)}));
  ASSERT_TRUE(app->set_menu(own));
  ASSERT_TRUE(open_second());
  driver->page_listen("main", "shellkit://menu-event");
  driver->page_listen("second", "shellkit://menu-event");
  const json menu = ok(call("menu.new", {{"items",
                                          {{{"kind", "submenu"},
                                            {"text", "Format"},
                                            {"items", {{{"kind", "check"}, {"id", "bold"}, {"text", "Bold"}}}}}}}}));
  const json bold = ok(call("menu.get", {{"rid", menu}, {"id", "bold"}}));
  // Another document cannot use or close it.
  EXPECT_EQ(error(call("menu.text", {{"rid", bold}}, "second")), "no menu or menu item with id " + bold.dump());
  EXPECT_EQ(error(call("resources.close", {{"rid", menu}}, "second")), "no resource with id " + menu.dump());

  ASSERT_EQ(ok(call("menu.set_as_window_menu", {{"rid", menu}})), nullptr);
  const auto& bar = driver->window("main")->menu;
  ASSERT_TRUE(bar.has_value());
  ASSERT_EQ(bar->submenus.size(), 1u);
  ASSERT_EQ(bar->submenus[0].children.size(), 1u);
  const MenuItem item = bar->submenus[0].children[0];  // a copy: the bar is replaced below
  EXPECT_EQ(item.kind, MenuItem::Kind::check);
  EXPECT_FALSE(driver->window("second")->menu.has_value());

  driver->choose_menu_item(item.id);
  backend->drain();
  const auto heard = driver->page_events("main", "shellkit://menu-event");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0]["payload"], (json{{"id", "bold"}}));
  EXPECT_TRUE(driver->page_events("second", "shellkit://menu-event").empty());
  EXPECT_EQ(ok(call("menu.is_checked", {{"rid", bold}})), true);

  // The application's default menu, copied and installed as the bar: the
  // application's own items, whose activations no page hears.
  const auto shell_menu = driver->menu();
  ASSERT_TRUE(shell_menu.has_value());
  const json copy = ok(call("menu.create_default", json::object()));
  EXPECT_EQ(ok(call("menu.items", {{"rid", copy}})).size(), shell_menu->submenus.size());
  ASSERT_EQ(ok(call("menu.set_as_app_menu", {{"rid", copy}})), nullptr);
  ASSERT_TRUE(driver->menu().has_value());
  EXPECT_EQ(driver->menu()->submenus.size(), shell_menu->submenus.size());
  EXPECT_EQ(driver->menu()->submenus[0].children[0].label, shell_menu->submenus[0].children[0].label);

  // A page's menu as the application bar goes when its document does; the
  // application's own comes back.
  ASSERT_EQ(ok(call("menu.set_as_app_menu", {{"rid", menu}})), nullptr);
  EXPECT_EQ(driver->menu()->submenus.size(), 1u);
  load("main", "fixture://localhost/other.html");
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
  EXPECT_EQ(popups[1].at, (Position{40, 12}));
  EXPECT_EQ(popups[1].menu.submenus.at(0).label, "A");
  EXPECT_TRUE(
      error(call("menu.popup", {{"rid", menu}, {"position", {{"x", "1"}}}})).starts_with("invalid args `position`"));
}

}  // namespace
}  // namespace shellkit::testing
