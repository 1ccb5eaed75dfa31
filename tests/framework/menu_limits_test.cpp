// The limits of what a page's menus expand to.

#include <functional>

#include "shellkit/app/page_resources.h"
#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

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
    driver->report_load("main", PageLoadPhase::started);
    driver->report_load("main", PageLoadPhase::finished);
    backend->drain();
    ASSERT_EQ(held(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace shellkit::testing
