// The readiness handshake and the offline page, in virtual time.

#include "tests/headless/shell_fixture.h"

#include "src/offline/page.h"
#include "src/offline/policy.h"
#include "src/offline/readiness.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr char app_url[] = "https://kestrune.com/dashboard";

class ReadinessTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    driver->page_listen("main", "desktop-app-ready-request");
    driver->page_listen("main", "desktop-app-ready-ack");
    backend->drain();
  }

  bool offline() const { return driver->window("main")->url.starts_with("data:text/html;charset=utf-8,"); }

  void probe(std::string_view href = app_url, std::string_view document = "doc-1") {
    driver->page_emit("main", "desktop-app-ready-probe", json{{"href", href}, {"documentId", document}}.dump());
    backend->drain();
  }

  std::vector<json> requests() const { return driver->page_events("main", "desktop-app-ready-request"); }
  std::vector<json> acks() const { return driver->page_events("main", "desktop-app-ready-ack"); }

  void ready(std::uint64_t generation, std::string_view href = app_url, std::string_view document = "doc-1") {
    driver->page_emit("main", "desktop-app-ready",
                      json{{"href", href}, {"documentId", document}, {"generation", generation}}.dump());
    backend->drain();
  }

  void finish_load() {
    // Listeners registered above belong to the document: register them again
    // after "started", as the page's own scripts would.
    driver->report_load("main", shellkit::PageLoadPhase::started);
    driver->page_listen("main", "desktop-app-ready-request");
    driver->page_listen("main", "desktop-app-ready-ack");
    driver->report_load("main", shellkit::PageLoadPhase::finished);
    backend->drain();
  }
};

TEST_F(ReadinessTest, HandshakeWithinTheTimeoutKeepsThePage) {
  probe();  // before the finished report: no answer
  EXPECT_TRUE(requests().empty());
  finish_load();
  // The fragment is left out when addresses are compared, so this still counts as the watched
  // page.
  probe(std::string(app_url) + "#inbox");  // same document
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0]["payload"], (json{{"documentId", "doc-1"}, {"generation", 1}}));
  ready(1);
  ASSERT_EQ(acks().size(), 1u);
  EXPECT_EQ(acks()[0]["payload"], "doc-1");
  // Well past the 8 s limit, so a watch that outlived the handshake would show here.
  backend->advance(30s);
  EXPECT_FALSE(offline());
}

TEST_F(ReadinessTest, NoHandshakeShowsTheOfflinePageAfterEightSeconds) {
  finish_load();
  backend->advance(7999ms);
  EXPECT_FALSE(offline());
  backend->advance(1ms);
  ASSERT_TRUE(offline());
  EXPECT_NE(driver->window("main")->url.find(offline::full_offline_marker()), std::string::npos);
  EXPECT_EQ(driver->window("main")->url, offline::offline_page_url(UiLanguage::en, app_url));
}

// A window started on an address outside the app's hosts (another local
// user's loopback port here): its offline page's retry goes to the app, never
// back to that address.
TEST_F(ShellTest, TheOfflinePagesRetryNeverTargetsAnOutsideDocument) {
  setenv("QV_DESKTOP_URL", "http://127.0.0.1:8081/login", 1);
  start();
  ASSERT_EQ(status, 0) << errors.str();
  backend->advance(8s);
  EXPECT_EQ(driver->window("main")->url, offline::offline_page_url(UiLanguage::en, default_app_url()));
}

TEST_F(ReadinessTest, OfflinePageInThePolishUiLanguage) {
  setenv("LANGUAGE", "pl_PL", 1);
  backend->advance(8s);
  EXPECT_EQ(driver->window("main")->url, offline::offline_page_url(UiLanguage::pl, app_url));
}

// What the page says follows the network monitor when it is shown: no
// internet on a network that is down (or one it cannot tell about), Kestrune
// not answering on a working one; nothing else of the page changes.
TEST_F(ReadinessTest, TheOfflinePageSaysWhatTheNetworkMonitorSees) {
  using offline::OfflineMessage;
  using shellkit::NetworkState;
  const std::pair<NetworkState, OfflineMessage> cases[] = {{NetworkState::up, OfflineMessage::not_answering},
                                                           {NetworkState::down, OfflineMessage::no_internet},
                                                           {NetworkState::unknown, OfflineMessage::no_internet}};
  for (const auto& [network, message] : cases) {
    load("main", app_url);  // the offline page's retry: a new watch
    driver->set_network_state(network);
    backend->advance(8s);
    EXPECT_EQ(driver->window("main")->url, offline::offline_page_url(UiLanguage::en, app_url, message))
        << static_cast<int>(network);
  }
}

TEST_F(ReadinessTest, OldGenerationsAndOtherDocuments) {
  finish_load();
  probe("https://kestrune.com/other");
  EXPECT_TRUE(requests().empty());
  ready(7);                                // not the current generation
  ready(1, "https://kestrune.com/other");  // another document, not ready before
  EXPECT_TRUE(acks().empty());
  // No request went out in this test, yet this is accepted: the current generation and the watched
  // address are enough.
  ready(1);
  ASSERT_EQ(acks().size(), 1u);
  ready(1, "https://kestrune.com/other");  // already ready: acknowledged again
  EXPECT_EQ(acks().size(), 2u);
}

TEST_F(ReadinessTest, FragmentJumpAfterReadyStartsNoWatchButAReloadByLinkDoes) {
  finish_load();
  probe();
  ready(1);
  driver->user_navigate("main", std::string(app_url) + "#settings");
  backend->advance(10s);
  EXPECT_FALSE(offline());
  driver->user_navigate("main", std::string(app_url) + "#settings");
  backend->advance(8s);
  EXPECT_TRUE(offline());
}

TEST_F(ReadinessTest, FastNavigationsOnlyTheLastTimerCounts) {
  backend->advance(3s);
  driver->user_navigate("main", "https://kestrune.com/a");
  backend->advance(3s);
  driver->user_navigate("main", "https://kestrune.com/b");
  backend->advance(3s);  // the first watch's time is up, but it is not current
  EXPECT_FALSE(offline());
  driver->user_navigate("main", "https://kestrune.com/c");
  finish_load();
  probe("https://kestrune.com/c", "doc-c");
  ready(4, "https://kestrune.com/c", "doc-c");
  backend->advance(20s);
  EXPECT_FALSE(offline());
}

TEST_F(ReadinessTest, AReadyWindowLeavesNoTimerArmed) {
  // At rest nothing may wake the loop: each new load takes back the watch of
  // the one before, and the handshake's end takes back its own.
  EXPECT_EQ(backend->armed_timers(), 1u);
  driver->user_navigate("main", "https://kestrune.com/a");
  backend->drain();
  EXPECT_EQ(backend->armed_timers(), 1u);
  finish_load();
  probe("https://kestrune.com/a", "doc-a");
  ready(2, "https://kestrune.com/a", "doc-a");
  ASSERT_EQ(acks().size(), 1u);
  EXPECT_EQ(backend->armed_timers(), 0u);
  driver->user_navigate("main", "https://kestrune.com/a#inbox");  // a jump within the ready document
  backend->drain();
  EXPECT_EQ(backend->armed_timers(), 0u);
}

TEST_F(ReadinessTest, OfflinePageRetryStartsANewWatch) {
  backend->advance(8s);
  ASSERT_TRUE(offline());
  // The offline page's load is no app document: the watch stays on the app URL.
  finish_load();
  backend->advance(30s);
  EXPECT_EQ(driver->window("main")->history.size(), 2u);
  // Its retry navigates back; without network the page returns 8 s later.
  driver->user_navigate("main", app_url);
  backend->advance(8s);
  EXPECT_TRUE(offline());
  EXPECT_EQ(driver->window("main")->history.size(), 4u);
}

TEST_F(ReadinessTest, NonAppDocumentsAreNotWatched) {
  finish_load();
  probe();
  ready(1);
  driver->user_navigate("main", "https://accounts.kestrune.com/signin");
  backend->advance(20s);
  EXPECT_FALSE(offline());
}

TEST_F(ReadinessTest, BadPayloadsAreIgnored) {
  finish_load();
  const char* probes[] = {"",
                          "null",
                          "[]",
                          R"({"href":1,"documentId":"d"})",
                          R"({"href":"x"})",
                          R"({"documentId":"d"})",
                          "{\"href\":\"a\",\"href\":\"b\",\"documentId\":1}"};
  for (const char* p : probes) {
    driver->page_emit("main", "desktop-app-ready-probe", p);
  }
  const char* readies[] = {R"({"href":"https://kestrune.com/dashboard","documentId":"d","generation":-1})",
                           R"({"href":"https://kestrune.com/dashboard","documentId":"d","generation":1.0})",
                           R"({"href":"https://kestrune.com/dashboard","documentId":"d","generation":"1"})",
                           R"({"href":"https://kestrune.com/dashboard","generation":1})", "[1,2,3]"};
  for (const char* p : readies) {
    driver->page_emit("main", "desktop-app-ready", p);
  }
  driver->page_emit("main", "desktop-app-ready", std::string(100000, '[') + std::string(100000, ']'));
  backend->drain();
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(acks().empty());
  backend->advance(8s);
  EXPECT_TRUE(offline());
}

TEST_F(ReadinessTest, HandshakeEventsGoToTheCallingWindowOnly) {
  ASSERT_TRUE(open_site("torn-r", "https://kestrune.com/site"));
  driver->page_listen("torn-r", "desktop-app-ready-request");
  finish_load();
  probe();
  backend->drain();
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_TRUE(driver->page_events("torn-r", "desktop-app-ready-request").empty());
}

}  // namespace
}  // namespace kestrune::testing

namespace kestrune::testing {
namespace {

class DamagedRecordTest : public ShellTest {};

TEST_F(DamagedRecordTest, ADamagedRecordNeverShowsTheOfflinePageNorAnswers) {
  start();
  ASSERT_TRUE(open_site("torn-d", "https://kestrune.com/site"));
  auto record = std::make_shared<shellkit::Guarded<PendingLoad>>();
  (void)record->with([](PendingLoad& load) { load.begin("https://kestrune.com/other"); });
  EXPECT_THROW((void)record->with([](PendingLoad&) -> int { throw std::runtime_error("failed"); }), std::runtime_error);
  const auto window = *app->get_window("torn-d");
  // A second watch on the same window with a damaged record: the window's own
  // watch is answered by the handshake below, the damaged one does nothing.
  offline::listen_for_ready(window, record);
  offline::arm_timeout(window, record, 1);
  driver->page_listen("torn-d", "desktop-app-ready-request");
  driver->report_load("torn-d", shellkit::PageLoadPhase::started);
  driver->page_listen("torn-d", "desktop-app-ready-request");
  driver->report_load("torn-d", shellkit::PageLoadPhase::finished);
  driver->page_emit("torn-d", "desktop-app-ready-probe",
                    nlohmann::json{{"href", "https://kestrune.com/site"}, {"documentId", "d"}}.dump());
  backend->drain();
  ASSERT_EQ(driver->page_events("torn-d", "desktop-app-ready-request").size(), 1u);  // the window's own record only
  driver->page_emit(
      "torn-d", "desktop-app-ready",
      nlohmann::json{{"href", "https://kestrune.com/site"}, {"documentId", "d"}, {"generation", 1}}.dump());
  backend->advance(std::chrono::seconds(20));
  EXPECT_FALSE(driver->window("torn-d")->url.starts_with("data:"));
}

}  // namespace
}  // namespace kestrune::testing
