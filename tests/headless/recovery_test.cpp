// Coming back from the engine's faults, in virtual time: a window whose
// engine process ends loads its page again once a minute at most, else shows
// the offline page; a load that is refused or given up leaves the page that
// was there, ready, and is never retried.

#include "tests/headless/shell_fixture.h"

#include <algorithm>

#include "src/notifications/state.h"
#include "src/offline/page.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;
using shellkit::PageLoadPhase;
using namespace std::chrono_literals;

constexpr char app_url[] = "https://kestrune.com/dashboard";
constexpr char site_url[] = "https://kestrune.com/site";

class RecoveryTest : public ShellTest {
 protected:
  // The window's load under way, or its first, arrives and completes the handshake.
  void arrive(std::string_view label) {
    driver->report_load(label, PageLoadPhase::started);
    driver->report_load(label, PageLoadPhase::finished);
    make_ready(label);
  }

  bool offline(std::string_view label) const {
    return driver->window(label)->url.starts_with("data:text/html;charset=utf-8,");
  }

  // How often the application told the window to load url.
  long navigations_to(std::string_view label, std::string_view url) const {
    const auto& made = driver->window(label)->requests_made;
    return std::ranges::count(made, "navigate " + std::string(url));
  }
};

// --- the end of the engine process -------------------------------------------

struct CrashCase {
  const char* label;
  bool hidden;
  std::chrono::seconds until_second_crash;  // from the first crash
  bool reloads_again;
};

class CrashRecoveryTest : public RecoveryTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashRecoveryTest, ReloadsAtMostOnceAMinuteThenShowsTheOfflinePage) {
  const CrashCase& c = GetParam();
  start();
  const std::string label = c.label;
  const std::string address = label == "main" ? app_url : site_url;
  if (label != "main") {
    ASSERT_TRUE(open_site(label, site_url));
  }
  if (c.hidden) {
    driver->user_close(label);  // main only hides
    ASSERT_FALSE(driver->window(label)->visible);
  }
  arrive(label);
  backend->advance(30s);

  driver->crash_page(label);
  backend->drain();
  // Loaded again at once, under a new watch that the new document answers.
  EXPECT_EQ(navigations_to(label, address), 1);
  EXPECT_EQ(driver->window(label)->loading, address);
  arrive(label);
  backend->advance(c.until_second_crash);
  ASSERT_FALSE(offline(label));

  driver->crash_page(label);
  backend->drain();
  EXPECT_EQ(navigations_to(label, address), c.reloads_again ? 2 : 1);
  EXPECT_EQ(offline(label), !c.reloads_again);
  if (!c.reloads_again) {
    EXPECT_EQ(driver->window(label)->url, offline::offline_page_url(UiLanguage::en, address));
    // The offline page stays; nothing loops (its own retry is the page's).
    driver->report_load(label, PageLoadPhase::started);
    driver->report_load(label, PageLoadPhase::finished);
    backend->advance(60s);
    EXPECT_EQ(navigations_to(label, address), 1);
    EXPECT_TRUE(offline(label));
  }
  EXPECT_FALSE(driver->window(label)->visible && c.hidden);  // a hidden window stays hidden
}

INSTANTIATE_TEST_SUITE_P(Windows, CrashRecoveryTest,
                         ::testing::Values(CrashCase{"main", false, 10s, false}, CrashCase{"main", true, 59s, false},
                                           CrashCase{"torn-b", false, 30s, false}, CrashCase{"main", false, 60s, true},
                                           CrashCase{"main", true, 61s, true}, CrashCase{"torn-b", false, 120s, true}),
                         [](const auto& test) { return "case" + std::to_string(test.index); });

// A second crash within the minute on a working network: the page stopped,
// not the internet; with the network down the page says there is no internet.
TEST_F(RecoveryTest, TheOfflinePageAfterASecondCrashSaysThePageStopped) {
  using offline::OfflineMessage;
  using shellkit::NetworkState;
  start();
  arrive("main");
  const std::pair<NetworkState, OfflineMessage> cases[] = {{NetworkState::up, OfflineMessage::page_stopped},
                                                           {NetworkState::down, OfflineMessage::no_internet}};
  for (const auto& [network, message] : cases) {
    driver->set_network_state(network);
    backend->advance(61s);  // past the minute of the last reload
    driver->crash_page("main");
    backend->drain();
    arrive("main");
    driver->crash_page("main");
    backend->drain();
    EXPECT_EQ(driver->window("main")->url, offline::offline_page_url(UiLanguage::en, app_url, message))
        << static_cast<int>(network);
    load("main", app_url);  // the offline page's retry
    make_ready("main");
  }
}

TEST_F(RecoveryTest, TheReloadAfterACrashIsWatched) {
  start();
  arrive("main");
  driver->crash_page("main");
  backend->drain();
  backend->advance(7999ms);
  EXPECT_FALSE(offline("main"));
  backend->advance(1ms);
  EXPECT_EQ(driver->window("main")->url, offline::offline_page_url(UiLanguage::en, app_url));
}

TEST_F(RecoveryTest, ACrashReloadsTheLastCommittedAppDocumentNotALoadUnderWay) {
  start();
  load("main", "https://kestrune.com/dashboard/websites/a/inbox");
  make_ready("main");
  // A load of another document is on its way when the process ends.
  ASSERT_EQ(driver->user_navigate("main", "https://kestrune.com/other"), shellkit::NavigationVerdict::allow);
  driver->crash_page("main");
  backend->drain();
  EXPECT_EQ(navigations_to("main", "https://kestrune.com/dashboard/websites/a/inbox"), 1);
}

TEST_F(RecoveryTest, TheCrashedDocumentsReadingStateAndListenersGoWithIt) {
  start();
  arrive("main");
  const auto epoch = ok(driver->call("main", "desktop_notification_reset", json::object()));
  ok(driver->call("main", "desktop_notification_window_state", {{"accountId", "acct"}, {"epoch", epoch}}));
  driver->page_listen("main", "custom-event");
  backend->drain();

  driver->crash_page("main");
  const auto state = app->state<notifications::NotificationState>();
  ASSERT_TRUE(state);
  (void)state->with([&](notifications::State& s) {
    EXPECT_FALSE(s.windows.contains("main"));
    EXPECT_EQ(s.epochs.at("main"), epoch.get<std::uint64_t>() + 1);
  });
  driver->clear_page_events("main");
  app->emit("custom-event", "after");
  backend->drain();
  EXPECT_TRUE(driver->page_events("main", "custom-event").empty());
  // Nothing of the crashed document is heard any more.
  EXPECT_EQ(error(driver->call("main", "desktop_notification_reset", json::object())),
            "Command desktop_notification_reset not allowed by ACL");
}

// --- loads that end without a document -----------------------------------------

enum class LoadEnd { redirect_refused, given_up, failed };

struct LoadEndCase {
  const char* what;
  LoadEnd end;
  bool offline_page;  // the watch of the load shows the offline page
};

class LoadEndTest : public RecoveryTest, public ::testing::WithParamInterface<LoadEndCase> {};

TEST_P(LoadEndTest, OnlyAFailedLoadBringsTheOfflinePage) {
  const LoadEndCase& c = GetParam();
  start();
  arrive("main");
  const auto before = driver->window("main")->document;
  constexpr char download[] = "https://kestrune.com/download/report.pdf";
  ASSERT_EQ(driver->user_navigate("main", download), shellkit::NavigationVerdict::allow);
  switch (c.end) {
    case LoadEnd::redirect_refused:
      EXPECT_EQ(driver->redirect("main", "https://files.example.com/report.pdf"), shellkit::NavigationVerdict::cancel);
      break;
    case LoadEnd::given_up: driver->report_load("main", PageLoadPhase::abandoned); break;
    case LoadEnd::failed: driver->report_load("main", PageLoadPhase::failed); break;
  }
  backend->advance(30s);
  EXPECT_EQ(offline("main"), c.offline_page) << c.what;
  const auto& requests = driver->window("main")->requests;
  EXPECT_EQ(std::ranges::count(requests, download), 1) << c.what;
  if (!c.offline_page) {
    // The page that was there is live, ready and answers.
    EXPECT_EQ(driver->window("main")->document.id, before.id);
    EXPECT_EQ(driver->window("main")->url, app_url);
    EXPECT_TRUE(ok(driver->call("main", "desktop_notification_reset", json::object())).is_number());
    driver->clear_page_events("main");
    driver->page_emit("main", "desktop-app-ready-probe", json{{"href", app_url}, {"documentId", before.id}}.dump());
    backend->drain();
    EXPECT_EQ(driver->page_events("main", "desktop-app-ready-request").size(), 1u) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LoadEndTest,
    ::testing::Values(LoadEndCase{"a redirect off the app's hosts", LoadEnd::redirect_refused, false},
                      LoadEndCase{"given up (a download, refused at its response)", LoadEnd::given_up, false},
                      LoadEndCase{"failed (no network)", LoadEnd::failed, true}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

TEST_F(RecoveryTest, ARefusedFirstLoadIsNeitherRetriedNorReplaced) {
  start();
  driver->report_load("main", PageLoadPhase::abandoned);
  backend->advance(60s);
  EXPECT_FALSE(offline("main"));
  EXPECT_EQ(driver->window("main")->history.size(), 1u);
}

TEST_F(RecoveryTest, ARefusedRetryLeavesTheOfflinePageWithItsButton) {
  start();
  backend->advance(8s);
  ASSERT_TRUE(offline("main"));
  driver->report_load("main", PageLoadPhase::started);
  driver->report_load("main", PageLoadPhase::finished);
  const auto shown = driver->window("main")->url;
  // The retry's address now redirects off the app's hosts.
  ASSERT_EQ(driver->user_navigate("main", app_url), shellkit::NavigationVerdict::allow);
  driver->redirect("main", "https://elsewhere.example.com/");
  backend->advance(60s);
  EXPECT_EQ(driver->window("main")->url, shown);
  EXPECT_EQ(std::ranges::count(driver->window("main")->history, app_url), 2);
}

TEST_F(RecoveryTest, AGivenUpLoadKeepsTheWatchOfAPageNotYetReady) {
  start();
  load("main", "https://kestrune.com/a");  // loaded, never ready
  ASSERT_EQ(driver->user_navigate("main", "https://kestrune.com/b"), shellkit::NavigationVerdict::allow);
  driver->report_load("main", PageLoadPhase::abandoned);
  backend->advance(8s);
  EXPECT_EQ(driver->window("main")->url, offline::offline_page_url(UiLanguage::en, "https://kestrune.com/a"));
}

}  // namespace
}  // namespace kestrune::testing
