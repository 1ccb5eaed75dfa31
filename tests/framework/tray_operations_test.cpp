// The tray group: a page's tray icons show what it gave them, its clicks and
// choices reach it alone, a document holds a few and takes them with it, and
// without a tray the call says what is missing.

#include <functional>
#include <memory>

#include "shellkit/app/page_resources.h"
#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

// Drives the tray calls as a page would and checks them from two sides: the JSON answer or error
// of a call, and the icon record held by the driver's tray. Calls that make an image, a menu or an
// icon answer with a number, which later calls pass back as rid, icon or menu. Clicks, menu
// choices, page loads and a tray host that comes and goes are played through the driver. Steps
// within a test build on one another, because they share the same icons and the same document's
// resources, so their order matters.
TEST_F(FrameworkOperationsTest, ATrayIconShowsWhatThePageGaveIt) {
  // Four bytes a pixel: 2 x 2 x 4 = 16 values, which must agree with the width and height passed
  // to image.new.
  const json pixels = std::vector<int>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 9};
  const json image = ok(call("image.new", {{"rgba", pixels}, {"width", 2}, {"height", 2}}));
  const json menu = ok(
      call("menu.new", {{"items",
                         {{{"kind", "check"}, {"id", "mute"}, {"text", "Mute"}},
                          {{"kind", "separator"}},
                          {{"kind", "submenu"}, {"text", "More"}, {"items", {{{"id", "a"}, {"text", "About"}}}}}}}}));
  const json rid = ok(call(
      "tray.new", {{"id", "inbox"}, {"icon", image}, {"menu", menu}, {"title", "Fixture"}, {"tooltip", "3 unread"}}));
  ASSERT_TRUE(rid.is_number_unsigned()) << rid.dump();
  auto& tray = driver->tray();
  // Looks the icon up afresh at each use, so it shows the state after the latest call. It
  // dereferences the result, so it may run only while the icon exists, hence the null check before
  // its first use.
  const auto shown = [&]() -> const TrayIcon& { return tray.icon(rid.get<std::uint64_t>())->icon; };
  ASSERT_NE(tray.icon(rid.get<std::uint64_t>()), nullptr);
  EXPECT_EQ(shown().title, "Fixture");
  EXPECT_EQ(shown().tooltip, "3 unread");
  ASSERT_TRUE(shown().picture.has_value());
  EXPECT_EQ(json(shown().picture->rgba), pixels);
  EXPECT_TRUE(shown().visible);
  // The call left showMenuOnLeftClick out, so this is the default.
  EXPECT_TRUE(shown().menu_on_left_click);
  ASSERT_TRUE(shown().menu.has_value());
  // The separator takes a place of its own in the list, so the submenu is at index 2.
  ASSERT_EQ(shown().menu->submenus.size(), 3u);
  EXPECT_EQ(shown().menu->submenus[0].kind, MenuItem::Kind::check);
  EXPECT_EQ(shown().menu->submenus[1].kind, MenuItem::Kind::separator);
  EXPECT_EQ(shown().menu->submenus[2].children.at(0).label, "About");
  // No folder was given, so this is the default one, and it must already exist on disk.
  EXPECT_EQ(shown().icon_folder, user_home / "runtime/org.example.Fixture/tray");
  EXPECT_TRUE(std::filesystem::is_directory(shown().icon_folder));
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "inbox"}})), rid);
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "other"}})), nullptr);
  EXPECT_EQ(error(call("tray.new", {{"id", "inbox"}})), "a tray icon with id inbox exists already");

  // Each setter changes what the tray shows, and nothing else.
  const json other = ok(call("image.new", {{"rgba", std::vector<int>(4, 200)}, {"width", 1}, {"height", 1}}));
  // One setter call and the test of its effect. The arguments leave out rid, which the loop adds.
  struct Case {
    const char* op;
    json args;
    std::function<bool(const TrayIcon&)> shows;
  };
  // The cases run in order on one icon and rely on what came before: set_icon_as_template passes
  // no picture and must keep the one of width 1 from set_icon. The folder is compared as a path,
  // component by component, so the doubled slash makes no difference but the trailing one counts.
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
       {{"path", (user_home / ".cache//org.example.Fixture/icons/").string()}},
       [&](const auto& i) { return i.icon_folder == user_home / ".cache/org.example.Fixture/icons/"; }},
      {"tray.set_menu", {{"menu", nullptr}}, [](const auto& i) { return !i.menu; }},
  };
  for (const auto& c : cases) {
    // A copy, since the case is const and its own arguments are printed on failure.
    json args = c.args;
    args["rid"] = rid;
    EXPECT_EQ(ok(call(c.op, args)), nullptr) << c.op;
    EXPECT_TRUE(c.shows(shown())) << c.op << " " << c.args.dump();
  }
  // A bad argument is refused in the bridge's one wording for every call.
  const std::string bad_title = error(call("tray.set_title", {{"rid", rid}, {"title", 3}}));
  EXPECT_TRUE(bad_title.starts_with("invalid args `title` for command ")) << bad_title;
  EXPECT_TRUE(bad_title.ends_with("expected a string or null")) << bad_title;
  // 256 is one above what a byte holds, so the argument itself is refused and no decoder is asked.
  const std::string bad_bytes = error(call("tray.set_icon", {{"rid", rid}, {"icon", {1, 256}}}));
  EXPECT_TRUE(bad_bytes.starts_with("invalid args `icon` for command ")) << bad_bytes;
  // Ids of the wrong kind are among these: an existing menu is no image, and an existing image is
  // neither a menu nor a tray icon.
  const std::pair<const char*, json> refused[] = {
      {"tray.set_icon", {{"rid", rid}, {"icon", menu}}},
      {"tray.set_icon", {{"rid", rid}, {"icon", {137, 80, 78, 71}}}},  // a file's bytes go to the decoder
      {"tray.set_menu", {{"rid", rid}, {"menu", image}}},
      {"tray.set_temp_dir_path", {{"rid", rid}, {"path", "relative/icons"}}},
      {"tray.set_visible", {{"rid", image}, {"visible", true}}},
  };
  // Matched to the calls above by index, so both lists must keep the same length and order.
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
  // The item answers with an id of its own. Its text is changed through that id with no further
  // tray call, so the new label can reach the icon only by way of the installed menu.
  const json mute = ok(call("menu.get", {{"rid", menu}, {"id", "mute"}}));
  EXPECT_EQ(ok(call("menu.set_text", {{"rid", mute}, {"text", "Silence"}})), nullptr);
  EXPECT_EQ(shown().menu->submenus.at(0).label, "Silence");

  // Removing an id that is already gone answers false and is not an error.
  EXPECT_EQ(ok(call("tray.remove_by_id", {{"id", "inbox"}})), true);
  EXPECT_EQ(ok(call("tray.remove_by_id", {{"id", "inbox"}})), false);
  EXPECT_EQ(tray.page_icons(), 0u);
}

// What pages make has one owner, the application's PageResources: it tells
// its listener (a program's own icon, say, which steps aside) how many of
// the pages' tray icons the tray shows, and a new document leaves nothing of the
// old one's in it.
TEST_F(FrameworkOperationsTest, PageResourcesTellHowManyPageTrayIconsShow) {
  // Shared with the listener, which stays installed in the application after this function's
  // locals are gone.
  const auto heard = std::make_shared<std::vector<std::size_t>>();
  app->page_resources().on_trays_shown = [heard](std::size_t shown) { heard->push_back(shown); };
  const json first = ok(call("tray.new", {{"id", "a"}}));
  ok(call("tray.new", {{"id", "b"}}));
  EXPECT_EQ(ok(call("tray.set_visible", {{"rid", first}, {"visible", false}})), nullptr);
  EXPECT_EQ(ok(call("menu.new", json::object())).is_number_unsigned(), true);
  // Two icons and one menu: a hidden icon still counts as a resource.
  EXPECT_EQ(app->page_resources().count(), 3u);
  driver->report_load("main", PageLoadPhase::started);
  // 1 and 2 as the icons are made, 1 when the first is hidden, 0 when the new document starts. The
  // menu adds no entry.
  EXPECT_EQ(*heard, (std::vector<std::size_t>{1, 2, 1, 0}));
  EXPECT_EQ(app->page_resources().count(), 0u);
  EXPECT_EQ(driver->tray().page_icons(), 0u);
}

// A document keeps to a few tray icons; the next is refused and the tray
// gets nothing more. A new document starts afresh.
TEST_F(FrameworkOperationsTest, ADocumentShowsAFewTrayIconsAtMost) {
  // Read from the budget, so the test follows a changed limit.
  const auto most = document_budget.tray_icons;
  for (std::size_t i = 0; i < most; ++i) {
    ASSERT_TRUE(ok(call("tray.new", json::object())).is_number_unsigned()) << i;
  }
  // Repeated refusals must neither use up anything nor let a later call through.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(error(call("tray.new", {{"title", "one more"}})),
              "a page holds at most " + std::to_string(most) + " tray icons")
        << i;
  }
  EXPECT_EQ(driver->tray().page_icons(), most);
  load("main", main_url);
  EXPECT_EQ(driver->tray().page_icons(), 0u);
  EXPECT_TRUE(ok(call("tray.new", json::object())).is_number_unsigned());
}

TEST_F(FrameworkOperationsTest, TrayClicksReachOnlyThePageThatMadeTheIcon) {
  ASSERT_TRUE(open_second());
  // Both pages listen to both events, so an empty list for the second means nothing was sent to
  // it, not that it wasn't listening.
  for (const char* label : {"main", "second"}) {
    driver->page_listen(label, "shellkit://tray-event");
    driver->page_listen(label, "shellkit://menu-event");
  }
  const json menu = ok(call("menu.new", {{"items", {{{"kind", "check"}, {"id", "mute"}, {"text", "Mute"}}}}}));
  const json rid = ok(call("tray.new", {{"id", "inbox"}, {"menu", menu}, {"showMenuOnLeftClick", false}}));
  const auto id = rid.get<std::uint64_t>();
  auto& tray = driver->tray();
  // Another page's icon is answered just like an id that doesn't exist.
  EXPECT_EQ(error(call("tray.set_title", {{"rid", rid}, {"title", "x"}}, "second")),
            "no tray icon with id " + rid.dump());
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "inbox"}}, "second")), nullptr);

  ASSERT_TRUE(tray.click(id, {TrayClick::Button::left, 1200, 5}));
  ASSERT_TRUE(tray.click(id, {TrayClick::Button::middle, 0, 0}));
  // Runs the queued work, so that the clicks have reached the page before its events are read.
  backend->drain();
  const auto clicks = driver->page_events("main", "shellkit://tray-event");
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0]["payload"], (json{{"id", "inbox"},
                                        {"rid", rid},
                                        {"type", "click"},
                                        {"button", "left"},
                                        {"position", {{"x", 1200}, {"y", 5}}}}));
  EXPECT_EQ(clicks[1]["payload"]["button"], "middle");

  // The tray chooses by label, while the page hears the item's id.
  ASSERT_TRUE(tray.choose(id, "Mute"));
  backend->drain();
  const auto chosen = driver->page_events("main", "shellkit://menu-event");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0]["payload"], (json{{"id", "mute"}}));
  // The item began unchecked, and choosing it turned the check on, which the page can read back.
  EXPECT_EQ(ok(call("menu.is_checked", {{"rid", ok(call("menu.get", {{"rid", menu}, {"id", "mute"}}))}})), true);
  EXPECT_TRUE(driver->page_events("second", "shellkit://tray-event").empty());
  EXPECT_TRUE(driver->page_events("second", "shellkit://menu-event").empty());
}

TEST_F(FrameworkOperationsTest, WithoutATrayNewAnswersWhatIsMissingAndTheShellRunsOn) {
  auto& tray = driver->tray();
  tray.set_host_present(false);
  // Taken before the refused call, to show that it leaves no entry behind in the table.
  const auto before = app->page_resources().table.count();
  EXPECT_EQ(error(call("tray.new", {{"id", "inbox"}, {"title", "Fixture"}})), no_tray_host_error);
  EXPECT_NE(std::string_view(no_tray_host_error).find("org.kde.StatusNotifierWatcher"), std::string_view::npos);
  EXPECT_EQ(app->page_resources().table.count(), before);
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "inbox"}})), nullptr);
  EXPECT_EQ(tray.page_icons(), 0u);
  // Menus don't depend on a tray host.
  EXPECT_TRUE(ok(call("menu.new", {{"items", json::array()}})).is_number_unsigned());

  // The panel starts: icons can be made, and a restart announces them again.
  tray.set_host_present(true);
  // The id is free, as the refused attempt didn't reserve it.
  const json rid = ok(call("tray.new", {{"id", "inbox"}}));
  const auto id = rid.get<std::uint64_t>();
  EXPECT_EQ(tray.icon(id)->registrations, 1);
  // The icon outlives the host's absence under the same number, and the host's return raises its
  // registrations from 1 to 2.
  tray.set_host_present(false);
  tray.set_host_present(true);
  ASSERT_NE(tray.icon(id), nullptr);
  EXPECT_EQ(tray.icon(id)->registrations, 2);
}

TEST_F(FrameworkOperationsTest, ATrayIconGoesWithItsDocument) {
  const WindowId main = driver->window("main")->id;
  auto& tray = driver->tray();
  const json kept = ok(call("tray.new", {{"id", "a"}}));
  const json closed = ok(call("tray.new", {{"id", "b"}}));
  EXPECT_EQ(tray.page_icons(), 2u);
  // The general close call works on a tray icon too: it leaves the tray and its id is no longer
  // found.
  EXPECT_EQ(ok(call("resources.close", {{"rid", closed}})), nullptr);
  EXPECT_EQ(tray.page_icons(), 1u);
  EXPECT_EQ(ok(call("tray.get_by_id", {{"id", "b"}})), nullptr);

  // The reload's progress is reported by hand. After it the old number is refused, although the
  // window is the same.
  ASSERT_TRUE(app->get_window(main)->reload());
  driver->report_load("main", PageLoadPhase::started);
  driver->report_load("main", PageLoadPhase::finished);
  backend->drain();
  EXPECT_EQ(tray.page_icons(), 0u);
  EXPECT_EQ(app->page_resources().table.count(main), 0u);
  EXPECT_EQ(error(call("tray.set_title", {{"rid", kept}, {"title", "x"}})), "no tray icon with id " + kept.dump());
}

}  // namespace
}  // namespace shellkit::testing
