// How the running shell answers later launches (the single-instance socket)
// and the desktop's requests on its bus name: links alone leave every
// window's visibility and focus alone, anything else brings main back; a
// notification's click action goes through the same activation as any click.

#include "tests/headless/shell_fixture.h"

#include "shellkit/desktop/notification_server.h"
#include "shellkit/services/deep_link.h"
#include "src/notifications/click_seal.h"
#include "src/notifications/records.h"

namespace kestrune::testing {
namespace {

using json = nlohmann::json;
using shellkit::ApplicationRequest;
using Kind = ApplicationRequest::Kind;

const std::string inbox = "/dashboard/websites/acme/inbox";

// Exactly one of args and request is set in each case below. launch() tests args first and
// otherwise dereferences request, so a case must never leave both empty.
struct LaunchCase {
  std::string name;
  // A launch through the socket (arguments, program path first), or a request on the bus.
  std::optional<std::vector<std::string>> args;
  std::optional<ApplicationRequest> request;
  json links;  // the list the pages receive; null: none
  bool brings_main_back;
};

// GoogleTest prints the parameter with this when a case fails. It is found by argument-dependent
// lookup, so it has to stay in the namespace of LaunchCase.
std::ostream& operator<<(std::ostream& out, const LaunchCase& c) { return out << c.name; }

class LaunchTest : public ShellTest, public ::testing::WithParamInterface<LaunchCase> {
 protected:
  void launch(const LaunchCase& c) {
    if (c.args) {
      on_second_launch(app, *c.args, "/home/user");
    } else {
      ASSERT_TRUE(driver->bus_request(*c.request));
    }
    backend->drain();
  }
};

TEST_P(LaunchTest, LinksAloneChangeNoWindowAnythingElseBringsMainBack) {
  const LaunchCase& c = GetParam();
  // Main hidden, or shown behind a focused site window.
  for (const bool main_hidden : {true, false}) {
    SCOPED_TRACE(main_hidden ? "main hidden" : "main visible, another window focused");
    start();
    ASSERT_TRUE(open_site("torn-b", "https://kestrune.com/dashboard/websites/b/inbox"));
    driver->page_listen("torn-b", shellkit::services::deep_link_event);
    if (main_hidden) {
      driver->user_close("main");
    }
    driver->user_focus("torn-b");
    backend->drain();
    const auto requests_before = driver->window("main")->requests_made.size();

    launch(c);

    const auto heard = driver->page_events("torn-b", shellkit::services::deep_link_event);
    if (c.links.is_null()) {
      EXPECT_TRUE(heard.empty());
    } else {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0]["payload"], c.links);
    }
    const auto& main = *driver->window("main");
    if (c.brings_main_back) {
      EXPECT_TRUE(main.visible);
      EXPECT_TRUE(main.focused);
      EXPECT_FALSE(driver->window("torn-b")->focused);
    } else {
      EXPECT_EQ(main.visible, !main_hidden);
      EXPECT_FALSE(main.focused);
      EXPECT_TRUE(driver->window("torn-b")->focused);
      EXPECT_EQ(main.requests_made.size(), requests_before);  // not even asked
    }
    EXPECT_EQ(main.url, "https://kestrune.com/dashboard");
    TearDown();
    SetUp();
  }
}

// An empty list is a valid request: BusOpenNothing expects it to bring main back without any link
// event.
ApplicationRequest open(std::vector<std::string> uris) {
  ApplicationRequest request;
  request.kind = Kind::open;
  request.uris = std::move(uris);
  return request;
}

INSTANTIATE_TEST_SUITE_P(
    Launches, LaunchTest,
    ::testing::Values(LaunchCase{"SocketLinksOnly",
                                 std::vector<std::string>{"kestrune_desktop", "varnholt://open?x=1", "varnholt:two"},
                                 {},
                                 json{"varnholt://open?x=1", "varnholt:two"},
                                 false},
                      LaunchCase{"SocketLinksAndOtherArguments",
                                 std::vector<std::string>{"kestrune_desktop", "varnholt://open?x=1", "--verbose"},
                                 {},
                                 json{"varnholt://open?x=1"},
                                 true},
                      LaunchCase{"SocketLinkTooLongToBeOne",
                                 std::vector<std::string>{"kestrune_desktop", "varnholt://ok",
                                                          "varnholt://" + std::string(5000, 'a')},
                                 {},
                                 json{"varnholt://ok"},
                                 true},
                      LaunchCase{"SocketNoArguments", std::vector<std::string>{"kestrune_desktop"}, {}, nullptr, true},
                      LaunchCase{"SocketOtherArgumentsOnly",
                                 std::vector<std::string>{"kestrune_desktop", "https://example.org/"},
                                 {},
                                 nullptr,
                                 true},
                      LaunchCase{
                          "BusOpenLinksOnly", {}, open({"varnholt://open?x=1"}), json{"varnholt://open?x=1"}, false},
                      LaunchCase{"BusOpenLinksAndAFile",
                                 {},
                                 open({"varnholt://open?x=1", "file:///home/user/notes.txt"}),
                                 json{"varnholt://open?x=1"},
                                 true},
                      LaunchCase{"BusOpenNothing", {}, open({}), nullptr, true},
                      LaunchCase{"BusActivate", {}, ApplicationRequest{}, nullptr, true}),
    [](const auto& param_info) { return param_info.param.name; });

class BusRequestTest : public ShellTest {
 protected:
  // A click on a message this shell posted: its destination under the shell's seal.
  ApplicationRequest click(const std::string& account, std::optional<std::string> token = std::nullopt,
                           const std::string& href = inbox) {
    ApplicationRequest request;
    request.kind = Kind::action;
    request.action = shellkit::notification_click_action;
    const auto key = notifications::click_key(app->config_dir());
    EXPECT_TRUE(key.has_value());
    request.target = notifications::seal_click_target(
        key.value_or(notifications::ClickKey{}), notifications::write_destination({"e1", account, "w1", "acme", href}));
    request.activation_token = std::move(token);
    return request;
  }

  void sign_in(std::string_view label, const std::string& account) {
    const auto epoch = ok(driver->call(label, "desktop_notification_reset", json::object()));
    EXPECT_TRUE(ok(driver->call(label, "desktop_notification_window_state",
                                {{"accountId", account}, {"inboxWebsiteId", nullptr}, {"epoch", epoch}}))
                    .is_null());
    backend->drain();
  }
};

TEST_F(BusRequestTest, NotificationClickActionWaitsForTheAccountThenNavigatesMain) {
  // As when the bus started the shell for the click: no page has reported yet.
  start();
  load("main", "https://kestrune.com/dashboard");
  make_ready("main");
  driver->user_close("main");
  ASSERT_TRUE(driver->bus_request(click("acc", "token-1")));
  backend->drain();
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com/dashboard");
  sign_in("main", "acc");
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com" + inbox);
  EXPECT_TRUE(driver->window("main")->visible);
  // Brought back, then navigated; the desktop's token was the click's, which a queued click has outlived.
  const auto& made = driver->window("main")->requests_made;
  ASSERT_GE(made.size(), 2u);
  EXPECT_EQ(made[made.size() - 2], "focus");
  EXPECT_EQ(made.back(), "navigate https://kestrune.com" + inbox);
}

TEST_F(BusRequestTest, ActionsThatAreNoClickChangeNothing) {
  start();
  load("main", "https://kestrune.com/dashboard");
  make_ready("main");
  sign_in("main", "acc");
  const auto before = driver->window("main")->requests_made;
  auto other_action = click("acc");
  other_action.action = "quit";
  auto no_target = click("acc");
  no_target.target.reset();
  auto not_a_destination = click("acc");
  not_a_destination.target = "{\"id\":\"e1\"}";
  // Anyone on the bus may invoke the action: a destination the shell did not
  // post, bare or under another key's seal or with our seal moved onto it, is no click.
  const std::string forged_href = "/dashboard/websites/acme/settings/delete?confirm=yes&by=peer";
  const std::string forged = notifications::write_destination({"e1", "acc", "w1", "acme", forged_href});
  auto bare = click("acc", std::nullopt, forged_href);
  bare.target = forged;
  notifications::ClickKey other_key;
  other_key.bytes.fill(1);
  auto other_seal = bare;
  other_seal.target = notifications::seal_click_target(other_key, forged);
  auto moved_seal = bare;
  moved_seal.target = click("acc").target->substr(0, 65) + forged;
  for (const auto& request :
       {other_action, no_target, not_a_destination, click("other"), bare, other_seal, moved_seal}) {
    ASSERT_TRUE(driver->bus_request(request));
  }
  backend->drain();
  EXPECT_EQ(driver->window("main")->requests_made, before);
  // The click of the account that main reports is carried out at once, under the desktop's token.
  ASSERT_TRUE(driver->bus_request(click("acc", "token-2")));
  backend->drain();
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com" + inbox);
  const auto& made = driver->window("main")->requests_made;
  EXPECT_NE(std::find(made.begin(), made.end(), "focus token=token-2"), made.end());
}

TEST_F(BusRequestTest, ActivateBringsMainBackUnderTheDesktopsToken) {
  start();
  driver->user_minimize("main");
  driver->user_close("main");
  ApplicationRequest activate;
  activate.activation_token = "token-3";
  ASSERT_TRUE(driver->bus_request(activate));
  backend->drain();
  const auto& main = *driver->window("main");
  EXPECT_TRUE(main.visible);
  EXPECT_FALSE(main.minimized);
  EXPECT_EQ(main.requests_made.back(), "focus token=token-3");
}

}  // namespace
}  // namespace kestrune::testing
