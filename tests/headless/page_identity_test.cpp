// Which document a page call comes from: the bridge judges the sending
// document, not the web view's address, and the engine model decides each
// top-frame request before it leaves.

#include "tests/headless/shell_fixture.h"

#include <fstream>
#include <future>

#include "shellkit/services/window_state.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;
using shellkit::NavigationVerdict;
using shellkit::PageDocument;
using shellkit::PageLoadPhase;

const std::string refused_app_name = "Command app.name not allowed by ACL";

class PageIdentityTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    ASSERT_EQ(status, 0);
    load("main", "http://localhost:3000/dashboard");
  }

  // The reply to app.name from a given document of main.
  std::string app_name_from(const PageDocument& sender) {
    const auto id = driver->invoke_from("main", sender, "app.name", json::object());
    backend->drain();
    const auto reply = driver->reply("main", id);
    if (!reply) {
      return "no reply";
    }
    return reply->value("ok", false) ? "granted" : reply->value("error", "");
  }
};

// A page outside the access rules, shown because the navigation policy
// admits its address (the loopback address on the development origin's
// port, another origin than the development one), is being redirected into an admitted origin: until the
// new document exists, the old page keeps running, and the web view's
// address already shows the admitted target.
TEST_F(PageIdentityTest, AnOutsidePageStaysRefusedWhileRedirectedIntoAnAdmittedOrigin) {
  load("main", "http://127.0.0.1:3000/start");
  const PageDocument outside = driver->window("main")->document;
  ASSERT_EQ(app_name_from(outside), refused_app_name);

  ASSERT_EQ(driver->user_navigate("main", "http://127.0.0.1:3000/redirect"), NavigationVerdict::allow);
  ASSERT_EQ(driver->redirect("main", "http://localhost:3000/slow"), NavigationVerdict::allow);
  ASSERT_EQ(driver->window("main")->url, "http://localhost:3000/slow");

  struct Call {
    std::string_view command;
    json args;
    std::string refusal;
  };
  const Call calls[] = {
      {"app.name", json::object(), refused_app_name},
      {"event.listen", {{"event", "menu://settings"}}, "Command event.listen not allowed by ACL"},
      {"opener.open_url", {{"url", "https://example.org/"}}, "Command opener.open_url not allowed by ACL"},
  };
  for (const auto& call : calls) {
    const auto id = driver->invoke_from("main", outside, call.command, call.args);
    backend->drain();
    EXPECT_EQ(error(driver->reply("main", id)), call.refusal) << call.command;
  }
  EXPECT_TRUE(driver->opened_externally().empty());

  // Once the admitted page's own document runs, it is granted.
  driver->report_load("main", PageLoadPhase::started);
  EXPECT_EQ(app_name_from(outside), refused_app_name);
  EXPECT_EQ(app_name_from(driver->window("main")->document), "granted");
}

TEST_F(PageIdentityTest, StandingOfTheSendingDocumentThroughALoad) {
  const PageDocument first = driver->window("main")->document;
  EXPECT_EQ(app_name_from(first), "granted");

  // A load of another admitted page is under way: the old page still runs,
  // but is between documents and gets nothing.
  ASSERT_EQ(driver->user_navigate("main", "http://localhost:3000/dashboard/websites/a/inbox"),
            NavigationVerdict::allow);
  EXPECT_EQ(app_name_from(first), refused_app_name);

  // The load ends without a document (the server failed, or it was a
  // download): the old page is the frame's document again.
  driver->report_load("main", PageLoadPhase::abandoned);
  EXPECT_EQ(app_name_from(first), "granted");

  // A new document replaces it: the old one is refused for good, whatever
  // address it claims, and a document nobody announced is refused too.
  driver->user_navigate("main", "http://localhost:3000/dashboard/websites/a/inbox");
  driver->report_load("main", PageLoadPhase::started);
  const PageDocument second = driver->window("main")->document;
  EXPECT_NE(second.id, first.id);
  EXPECT_EQ(app_name_from(first), refused_app_name);
  EXPECT_EQ(app_name_from(PageDocument{second.url, first.id}), refused_app_name);
  EXPECT_EQ(app_name_from(PageDocument{second.url, "never-announced"}), refused_app_name);
  EXPECT_EQ(app_name_from(second), "granted");
}

TEST_F(PageIdentityTest, AReplacedDocumentsListenersEndWithIt) {
  driver->page_listen("main", "menu://settings");
  backend->drain();
  driver->user_navigate("main", "http://localhost:3000/dashboard");
  driver->report_load("main", PageLoadPhase::started);
  driver->clear_page_events("main");
  app->emit_to("main", "menu://settings", nullptr);
  backend->drain();
  EXPECT_TRUE(driver->page_events("main", "menu://settings").empty());

  // The new document registers its own and hears the event.
  driver->page_listen("main", "menu://settings");
  backend->drain();
  app->emit_to("main", "menu://settings", nullptr);
  backend->drain();
  EXPECT_EQ(driver->page_events("main", "menu://settings").size(), 1u);
}

// Every top-frame request, the first and each redirect, is decided before
// it leaves; a refused one never leaves and the shown page stays.
TEST_F(PageIdentityTest, RefusedTopFrameRequestsNeverLeave) {
  struct Case {
    std::string_view first;
    std::optional<std::string_view> redirect;
    std::string_view expected_requests;  // the requests that left, joined by " "
  };
  const Case cases[] = {
      {"https://evil.example/", std::nullopt, ""},
      {"file:///etc/passwd", std::nullopt, ""},
      {"http://127.0.0.2:3000/dashboard", std::nullopt, ""},
      {"kestrune://localhost/index.html", std::nullopt, ""},
      {"http://localhost:3000/go", "https://evil.example/landing", "http://localhost:3000/go"},
      {"http://localhost:3000/go", "file:///etc/passwd", "http://localhost:3000/go"},
      {"http://localhost:3000/go", "https://accounts.kestrune.com/signin",
       "http://localhost:3000/go https://accounts.kestrune.com/signin"},
  };
  for (const auto& c : cases) {
    load("main", "http://localhost:3000/dashboard");
    const PageDocument shown = driver->window("main")->document;
    driver->window("main")->requests.clear();
    driver->user_navigate("main", c.first);
    if (c.redirect) {
      driver->redirect("main", *c.redirect);
    }
    std::string left;
    for (const auto& request : driver->window("main")->requests) {
      left += (left.empty() ? "" : " ") + request;
    }
    EXPECT_EQ(left, c.expected_requests) << c.first;
    const bool refused =
        left != (c.redirect ? std::string(c.first) + " " + std::string(*c.redirect) : std::string(c.first));
    if (refused) {
      // Nothing arrives: the shown page stays the frame's document.
      EXPECT_FALSE(driver->window("main")->loading) << c.first;
      EXPECT_EQ(driver->window("main")->url, "http://localhost:3000/dashboard") << c.first;
      EXPECT_EQ(app_name_from(shown), "granted") << c.first;
    }
  }
}

TEST_F(PageIdentityTest, ALoadThatNeverAnswersShowsTheOfflinePageEightSecondsAfterItStarted) {
  driver->user_navigate("main", "http://localhost:3000/dashboard/websites/a/inbox");
  backend->advance(std::chrono::milliseconds(7999));
  EXPECT_FALSE(driver->window("main")->history.back().starts_with("data:"));
  backend->advance(std::chrono::milliseconds(1));
  backend->drain();
  EXPECT_TRUE(driver->window("main")->history.back().starts_with("data:text/html;charset=utf-8,"));
}

TEST_F(PageIdentityTest, EngineNewWindowRequestsOpenNothingWhileThePageApiDoes) {
  driver->request_new_window("main", "https://example.org/a");
  backend->drain();
  EXPECT_TRUE(driver->opened_externally().empty());
  driver->user_input("main");
  EXPECT_EQ(ok(driver->call("main", "opener.open_url", {{"url", "https://example.org/a"}})), nullptr);
  EXPECT_EQ(driver->opened_externally(), std::vector<std::string>{"https://example.org/a"});
}

TEST_F(PageIdentityTest, SecondLaunchShowsWhatHideHidAndOnlyThat) {
  ASSERT_TRUE(open_site("torn-b"));
  ASSERT_TRUE(open_site("torn-c", "https://kestrune.com/other"));
  ASSERT_TRUE(app->get_window("torn-c")->hide());
  ASSERT_TRUE(backend->hide_application());  // the menu's Hide
  for (const auto* label : {"main", "torn-b", "torn-c"}) {
    EXPECT_FALSE(driver->window(label)->visible) << label;
  }
  on_second_launch(app, {"kestrune_desktop"}, "/");
  backend->drain();
  EXPECT_TRUE(driver->window("main")->visible);
  EXPECT_TRUE(driver->window("torn-b")->visible);
  EXPECT_FALSE(driver->window("torn-c")->visible);  // hidden before Hide, by the app itself
}

TEST_F(PageIdentityTest, WindowStateRestoreRefusesWindowsItDoesNotTrack) {
  ASSERT_TRUE(open_site("torn-b"));
  EXPECT_EQ(error(driver->call("main", "window_state.restore_state", {{"label", "torn-b"}, {"flags", 7}})),
            "window `torn-b` is not tracked");
  ASSERT_EQ(ok(driver->call("main", "window_state.save_window_state", json::object())), nullptr);
  std::ifstream in(config_dir() / shellkit::services::WindowState::file_name);
  const json saved = json::parse(in, nullptr, false);
  ASSERT_TRUE(saved.is_object());
  EXPECT_FALSE(saved.contains("torn-b"));
  EXPECT_TRUE(saved.contains("main"));
}

}  // namespace
}  // namespace kestrune::testing
