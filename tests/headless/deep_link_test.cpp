// Deep links: varnholt: URLs among a launch's arguments reach every page and
// become the list pages may read; nothing else on a command line does.

#include "shellkit/services/deep_link.h"
#include "shellkit/services/deep_link_arguments.h"
#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;
using shellkit::services::deep_link_event;
using shellkit::services::DeepLink;

// Two windows, main and torn-b, both listen for the deep link event, so a test can compare what
// was sent to each page with what a page reads back on request.
class DeepLinkTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    ASSERT_TRUE(open_site("torn-b", "https://kestrune.com/dashboard/websites/b/inbox"));
    for (const char* label : {"main", "torn-b"}) {
      driver->page_listen(label, deep_link_event);
    }
    // Work still queued from start-up and from opening torn-b runs here, so what a test hears
    // afterwards comes from its own launches.
    backend->drain();
  }

  // One element per event, oldest first. A payload is the whole list of links of one launch, so a
  // launch with two links adds one element, not two.
  std::vector<json> heard(std::string_view label) const {
    std::vector<json> lists;
    for (const auto& event : driver->page_events(label, deep_link_event)) {
      lists.push_back(event["payload"]);
    }
    return lists;
  }

  json current(std::string_view label = "main") { return ok(driver->call(label, "deep_link.get_current", {})); }
};

TEST_F(DeepLinkTest, SecondLaunchHandsItsDeepLinksToEveryPageAndStillBringsMainBack) {
  EXPECT_EQ(current(), nullptr);  // the test program was launched with none
  // Main is closed and focus moved to torn-b first, so the visible and focused checks on main
  // below depend on the launch and not on the state start-up left.
  driver->user_close("main");
  driver->user_focus("torn-b");

  // Of the six arguments only the two varnholt: ones may come through, in command line order.
  // "varnholt:two" shows that the slashes are not required.
  on_second_launch(
      app,
      {"kestrune_desktop", "https://example.org/", "varnholt://open?x=1", "--verbose", "varnholt:two", "notes.txt"},
      "/home/user");
  backend->drain();

  const json list = {"varnholt://open?x=1", "varnholt:two"};
  EXPECT_EQ(heard("main"), std::vector<json>{list});
  EXPECT_EQ(heard("torn-b"), std::vector<json>{list});
  EXPECT_EQ(current(), list);
  EXPECT_EQ(current("torn-b"), list);
  // The launch itself does what any launch does, no more: main back and
  // focused, where it was, on the page it had.
  EXPECT_TRUE(driver->window("main")->visible);
  EXPECT_TRUE(driver->window("main")->focused);
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com/dashboard");
  EXPECT_EQ(driver->labels(), (std::vector<std::string>{"main", "torn-b"}));

  // A later launch replaces the list; one without deep links leaves it.
  on_second_launch(app, {"kestrune_desktop", "varnholt://open?x=2"}, "/");
  backend->drain();
  // Three launches that carry no deep link: an ordinary web address, a varnholt: string in first
  // place, which counts as the program path, and an empty argument list. None may send an event or
  // clear the list.
  on_second_launch(app, {"kestrune_desktop", "https://kestrune.com/dashboard", "x"}, "/");
  on_second_launch(app, {"varnholt://program-path-is-no-link"}, "/");
  on_second_launch(app, {}, "/");
  backend->drain();
  // The event history keeps both lists, while the current list is only the latest. Braces around a
  // single string build a JSON array of one link, not a bare string.
  EXPECT_EQ(heard("main"), (std::vector<json>{list, json{"varnholt://open?x=2"}}));
  EXPECT_EQ(current(), json{"varnholt://open?x=2"});
}

TEST_F(DeepLinkTest, OversizedAndMalformedArgumentsAreDropped) {
  // One link of over a million characters, one with an unclosed bracket as its host, and two raw
  // bytes. The explicit length keeps the leading NUL, which would otherwise end the string at
  // once.
  std::vector<std::string> args{"kestrune_desktop", "varnholt://" + std::string(1 << 20, 'a'), "varnholt://[",
                                std::string("\0\xff", 2), "varnholt://ok"};
  for (int i = 0; i < 100; ++i) {
    args.push_back("varnholt://n/" + std::to_string(i));
  }
  on_second_launch(app, args, "");
  backend->drain();
  const auto lists = heard("main");
  // The valid links number 101, "ok" and n/0 to n/99, and are cut to the maximum from the front of
  // the command line, so "ok" and n/0 stay the first two.
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].size(), shellkit::services::max_deep_link_urls);
  EXPECT_EQ(lists[0][0], "varnholt://ok");
  EXPECT_EQ(lists[0][1], "varnholt://n/0");
}

TEST(DeepLinkService, FirstLaunchLinksBecomeCurrentOnceStarted) {
  struct Case {
    std::vector<std::string> arguments;
    json current;
  };
  const std::vector<Case> cases = {
      {{"/usr/bin/kestrune-desktop", "varnholt://open?x=1"}, json{"varnholt://open?x=1"}},
      {{"/usr/bin/kestrune-desktop"}, nullptr},
      {{"/usr/bin/kestrune-desktop", "https://kestrune.com/"}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    auto settings = make_settings();
    ASSERT_TRUE(settings);
    settings->config_root = std::filesystem::temp_directory_path() / "kestrune-deep-link-test";
    auto service = std::make_unique<DeepLink>(DeepLink::Config{c.arguments});
    // The builder takes ownership of the service below, so this plain pointer is kept for the
    // checks and is used only while the application of this round exists.
    auto* links = service.get();
    shellkit::AppBuilder builder;
    builder.add_service(std::move(service));
    auto owned = std::make_unique<shellkit::headless::HeadlessBackend>();
    auto* backend = owned.get();
    auto app = builder.build(std::move(*settings), std::move(owned));
    ASSERT_TRUE(app);
    EXPECT_FALSE(links->current());  // not before the application has started
    EXPECT_EQ((*app)->run({}), 0);
    backend->drain();
    // An absent list becomes JSON null, so cases without links compare equal to nullptr.
    EXPECT_EQ(links->current() ? json(*links->current()) : json(nullptr), c.current);
  }
}

}  // namespace
}  // namespace kestrune::testing
