// A long session's page calls leave nothing behind: after tens of thousands
// of calls the application's own tables (event listeners and pages'
// registrations, the windows the bridge follows, pages' resources, the
// notification reading state) hold exactly what they held after the first few.

#include "tests/headless/shell_fixture.h"

#include "src/notifications/state.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

struct TableSizes {
  shellkit::App::TableSizes app;
  std::size_t reading_windows = 0;
  std::size_t epochs = 0;
  std::size_t pending_clicks = 0;
  bool operator==(const TableSizes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TableSizes& h) {
  return out << "{listeners " << h.app.listeners << ", page listeners " << h.app.page_listeners << ", bridge frames "
             << h.app.bridge_frames << ", resources " << h.app.resources << ", reading windows " << h.reading_windows
             << ", epochs " << h.epochs << ", pending clicks " << h.pending_clicks << "}";
}

class CallTableSizesTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    ASSERT_EQ(status, 0);
    load("main", "https://kestrune.com/dashboard");
    make_ready("main");
    // The page listens for its own event, so that each emit is delivered back.
    ok(driver->call("main", "event.listen", {{"event", "soak-ping"}}));
    m_epoch = ok(driver->call("main", "desktop_notification_reset", json::object())).get<std::uint64_t>();
  }

  TableSizes table_sizes() {
    TableSizes h{app->table_sizes()};
    app->state<notifications::NotificationState>()
        ->with([&](const notifications::State& s) {
          h.reading_windows = s.windows.size();
          h.epochs = s.epochs.size();
          h.pending_clicks = s.pending.size();
        })
        .value();
    return h;
  }

  // One of each cheap call a page makes all the time, each answered.
  void calls(int round) {
    const std::string label = "main";
    ok(driver->call(label, "app.version", json::object()));
    ok(driver->call(label, "window.is_visible", json::object()));
    ok(driver->call(label, "event.emit", {{"event", "soak-ping"}, {"payload", std::to_string(round)}}));
    ok(driver->call(label, "desktop_notification_window_state",
                    {{"accountId", "acct-soak"}, {"inboxWebsiteId", nullptr}, {"epoch", m_epoch}}));
    const auto id = ok(driver->call(label, "event.listen", {{"event", "soak-other"}}));
    ok(driver->call(label, "event.unlisten", {{"event", "soak-other"}, {"id", id}}));
  }

  std::uint64_t m_epoch = 0;
};

TEST_F(CallTableSizesTest, FiftyThousandCallsKeepNoEntryPerCall) {
  calls(0);
  driver->clear_page_events("main");
  const TableSizes before = table_sizes();
  EXPECT_EQ(before.app.page_listeners, 2u);  // the handshake's and soak-ping
  EXPECT_EQ(before.reading_windows, 1u);

  for (int round = 1; round <= 8'500 && !HasFailure(); ++round) {  // six calls a round
    calls(round);
    if (round % 500 == 0) {
      driver->clear_page_events("main");
    }
  }
  EXPECT_EQ(table_sizes(), before);
  EXPECT_TRUE(errors.str().empty()) << errors.str();
}

}  // namespace
}  // namespace kestrune::testing
