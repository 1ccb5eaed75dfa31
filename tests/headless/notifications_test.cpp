// Notification reading state and click activation through the whole shell:
// pages report over the bridge, loads and window destruction reset, clicks
// are carried out on the UI thread, all in virtual time.

#include "tests/headless/shell_fixture.h"

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "src/notifications/activate.h"
#include "src/notifications/reading_inbox.h"
#include "src/notifications/state.h"

namespace kestrune::testing {
namespace {

using namespace std::chrono_literals;
using notifications::Destination;
using notifications::NotificationState;
using notifications::State;
using json = nlohmann::json;

// Path only, with no origin: tests that expect a navigation put the origin of the window that
// should navigate in front of it. Its website segment is the same "acme" that click() gives as the
// fourth field, and the two must stay matched, because a click whose href lies under another
// website is dropped.
const std::string inbox = "/dashboard/websites/acme/inbox";

// Fills Destination by position, so a reordering of that struct's fields would silently change
// every click here. Only the account and the href vary; tests that need another website build the
// Destination themselves.
Destination click(const std::string& account, const std::string& href = inbox) {
  return Destination{"e1", account, "w1", "acme", href};
}

class NotificationsTest : public ShellTest {
 protected:
  std::shared_ptr<NotificationState> state() { return app->state<NotificationState>(); }

  // Asking for the epoch also moves it: the command counts up by one and returns the new value, so
  // after a first load (epoch 1) this returns 2. Keep the result rather than calling again, or the
  // earlier value becomes stale.
  std::uint64_t reset(std::string_view label) {
    return ok(driver->call(label, "desktop_notification_reset", json::object())).get<std::uint64_t>();
  }

  // Returns the raw reply, refused or not, so that callers choose between ok() and error(). The
  // account is json rather than a string so that a null account can be reported too.
  std::optional<json> report(std::string_view label, const json& account, std::uint64_t epoch,
                             const json& inbox_id = nullptr) {
    return driver->call(label, "desktop_notification_window_state",
                        {{"accountId", account}, {"inboxWebsiteId", inbox_id}, {"epoch", epoch}});
  }

  // What the web app does after each load.
  void sign_in(std::string_view label, const std::string& account) {
    // The report is accepted only with the window's current epoch, so the reset has to come first
    // and its result goes straight in. The drain afterwards lets queued clicks that this account
    // releases finish their navigation before the test looks.
    EXPECT_TRUE(ok(report(label, account, reset(label))).is_null());
    backend->drain();
  }

  // Lists the targets in the order they were requested; "navigate " is 9 characters, hence
  // substr(9). The list covers everything since the window was made or requests_made was last
  // cleared.
  std::vector<std::string> navigations(std::string_view label) {
    std::vector<std::string> found;
    for (const auto& request : driver->window(label)->requests_made) {
      if (request.starts_with("navigate ")) {
        found.push_back(request.substr(9));
      }
    }
    return found;
  }

  // The fallback covers a state that can no longer be read. 999 lies above the queue's bound of
  // 32, so such a failure breaks the expectations on it instead of passing for an empty queue.
  std::size_t pending() {
    return state()->with([](const State& s) { return s.pending.size(); }).value_or(999);
  }

  // An exception that leaves the callback while the state is held marks the state as damaged, and
  // later uses of it fail. The explicit int return type is needed because a lambda that only
  // throws would be deduced to return void.
  void damage() {
    EXPECT_THROW((void)state()->with([](State&) -> int { throw std::runtime_error("holder failed"); }),
                 std::runtime_error);
  }
};

TEST_F(NotificationsTest, EpochsThroughRealPageLoads) {
  start();
  load("main", "https://kestrune.com/dashboard");
  const auto first = reset("main");
  EXPECT_EQ(first, 2u);  // the load reset once already
  EXPECT_TRUE(ok(report("main", "acc", first)).is_null());
  load("main", "https://kestrune.com/dashboard/websites/acme/inbox");
  // The second load moved the counter from 2 to 3, so a report still carrying 2 comes from the
  // page before it and is refused. The reset below then gives 4.
  EXPECT_EQ(error(report("main", "acc", first)), "notification_epoch");
  EXPECT_EQ(reset("main"), 4u);
  // A window's epochs are its own.
  ASSERT_TRUE(open_site());
  load("torn-b", "https://kestrune.com/site");
  EXPECT_EQ(reset("torn-b"), 2u);
  EXPECT_EQ(error(report("torn-b", "acc", 1)), "notification_epoch");
}

TEST_F(NotificationsTest, WindowStateArguments) {
  start();
  load("main", "https://kestrune.com/dashboard");
  const auto epoch = reset("main");
  struct Case {
    json args;
    std::string outcome;  // "null" or the error text's start
  };
  // The epoch is read once and stays current for all rows, since none of them loads or resets. The
  // rows pin three rules: a missing or null account is accepted and its inbox id is then not
  // judged, 256 characters pass while 257 do not, and a dot, a non-ASCII letter or an empty text
  // is no identity.
  const Case cases[] = {
      {{{"epoch", epoch}}, "null"},
      {{{"epoch", epoch}, {"accountId", nullptr}, {"inboxWebsiteId", "bad id"}}, "null"},
      {{{"epoch", epoch}, {"accountId", std::string(256, 'a')}}, "null"},
      {{{"epoch", epoch}, {"accountId", std::string(257, 'a')}}, "notification_identity"},
      {{{"epoch", epoch}, {"accountId", "a.b"}}, "notification_identity"},
      {{{"epoch", epoch}, {"accountId", "\xC3\xA5"}}, "notification_identity"},
      {{{"epoch", epoch}, {"accountId", ""}}, "notification_identity"},
      {{{"epoch", epoch}, {"accountId", 5}},
       "invalid args `accountId` for command `desktop_notification_window_state`"},
      {{{"accountId", "a"}}, "invalid args `epoch` for command `desktop_notification_window_state`: missing"},
      {{{"epoch", -1}}, "invalid args `epoch`"},
      {{{"epoch", 3.5}}, "invalid args `epoch`"},
      {{{"epoch", epoch + 1}, {"accountId", "a"}}, "notification_epoch"},
  };
  for (const auto& c : cases) {
    // Calls the driver directly because report() would fill in all three keys, and some rows are
    // about a missing one.
    const auto reply = driver->call("main", "desktop_notification_window_state", c.args);
    ASSERT_TRUE(reply) << c.args.dump();
    if (c.outcome == "null") {
      EXPECT_TRUE(ok(reply).is_null()) << c.args.dump();
    } else {
      EXPECT_TRUE(error(reply).starts_with(c.outcome)) << c.args.dump() << " " << reply->dump();
    }
  }
  // A refused identity leaves the window without reading state.
  ASSERT_TRUE(ok(report("main", "acc", epoch)).is_null());
  EXPECT_EQ(error(report("main", "bad.acc", epoch)), "notification_identity");
  EXPECT_TRUE(state()->with([](const State& s) { return s.windows.empty(); }).value());
  // The reset command takes no arguments and ignores unrelated keys.
  EXPECT_EQ(ok(driver->call("main", "desktop_notification_reset", {{"x", 1}})).get<std::uint64_t>(), epoch + 1);
}

TEST_F(NotificationsTest, DestroyedWindowLosesItsReadingStateAndKeepsCounting) {
  start();
  ASSERT_TRUE(open_site());
  load("torn-b", "https://kestrune.com/site");
  notifications::activate(app, click("other"));  // no page reported an account yet: queued
  backend->drain();
  sign_in("torn-b", "acc");
  EXPECT_EQ(pending(), 1u);  // still waiting for its own account
  driver->user_close("torn-b");
  ASSERT_EQ(driver->window("torn-b"), nullptr);
  EXPECT_FALSE(state()->with([](const State& s) { return s.windows.contains("torn-b"); }).value());
  // The queued click goes together with the window, although it was waiting for "other" and not
  // for the account that window had reported.
  EXPECT_EQ(pending(), 0u);
  ASSERT_TRUE(open_site());
  // The reopened window is not loaded first, so this reset is the next step in the count. The
  // count outlives the window, which keeps an epoch from the destroyed one from matching again.
  EXPECT_EQ(reset("torn-b"), 4u);  // load 1, reset 2, destroyed 3
}

TEST_F(NotificationsTest, ClickQueuedBeforeAnyAccountLivesThirtySeconds) {
  struct Case {
    // Nanoseconds, so that the last row can lie just past the limit: a click exactly 30 s old is
    // still carried out, one a single nanosecond older is dropped.
    std::chrono::nanoseconds wait;
    bool carried_out;
  };
  for (const auto& c : {Case{0ns, true}, Case{30s, true}, Case{30s + 1ns, false}}) {
    start();
    load("main", "https://kestrune.com/dashboard");
    // A load without the readiness handshake is replaced by the offline page after 8 s, which
    // would spoil the 30 s waits below.
    make_ready("main");
    notifications::activate(app, click("acc"));
    backend->drain();
    EXPECT_EQ(pending(), 1u);
    EXPECT_TRUE(navigations("main").empty());
    backend->advance(c.wait);
    sign_in("main", "acc");
    EXPECT_EQ(pending(), 0u);
    if (c.carried_out) {
      EXPECT_EQ(navigations("main"), std::vector<std::string>{"https://kestrune.com" + inbox}) << c.wait.count();
      EXPECT_EQ(driver->window("main")->url, "https://kestrune.com" + inbox);
    } else {
      EXPECT_TRUE(navigations("main").empty()) << c.wait.count();
    }
    // Each row needs a fresh application, clock and queue. SetUp follows at once so that the next
    // row, or the framework's own TearDown after the last one, finds a complete fixture.
    TearDown();
    SetUp();
  }
}

TEST_F(NotificationsTest, ThirtyThreeQueuedClicksKeepTheLast32InOrder) {
  start();
  load("main", "https://kestrune.com/dashboard");
  for (int i = 0; i < 33; ++i) {
    notifications::activate(app, click("acc", inbox + "?n=" + std::to_string(i)));
  }
  // The clicks are carried to the UI thread, so the queue can be counted only after this drain.
  backend->drain();
  EXPECT_EQ(pending(), 32u);
  sign_in("main", "acc");
  std::vector<std::string> expected;
  // Starts at 1 because the 33rd click pushed out the oldest, n=0; n=1 to n=32 remain and run in
  // the order they were clicked.
  for (int i = 1; i < 33; ++i) {
    expected.push_back("https://kestrune.com" + inbox + "?n=" + std::to_string(i));
  }
  EXPECT_EQ(navigations("main"), expected);
}

TEST_F(NotificationsTest, MainWinsOverAFocusedOtherWindow) {
  start();
  load("main", "https://kestrune.com/dashboard");
  sign_in("main", "acc");
  ASSERT_TRUE(open_site());
  load("torn-b", "https://kestrune.com/site");
  sign_in("torn-b", "acc");
  // Both windows now report the same account and torn-b has the focus, so only the preference for
  // main can explain the result.
  driver->user_focus("torn-b");
  notifications::activate(app, click("acc"));
  backend->drain();
  EXPECT_EQ(navigations("main").size(), 1u);
  EXPECT_TRUE(navigations("torn-b").empty());
}

TEST_F(NotificationsTest, OtherWindowOfTheAccountWhenMainShowsAnotherOrigin) {
  start();
  load("main", "https://kestrune.com/dashboard");
  sign_in("main", "acc");
  ASSERT_TRUE(open_site("torn-b", "https://preview.kestrune.com/site"));
  load("torn-b", "https://preview.kestrune.com/site");
  sign_in("torn-b", "acc");
  // main now shows something that yields no URL (the sign-in provider).
  ASSERT_EQ(driver->user_navigate("main", "https://accounts.kestrune.com/login"), shellkit::NavigationVerdict::allow);
  notifications::activate(app, click("acc"));
  backend->drain();
  EXPECT_TRUE(navigations("main").empty());
  // The URL is built from the origin of the window that takes the click, which is why the same
  // href leads to the preview host here.
  EXPECT_EQ(navigations("torn-b"), std::vector<std::string>{"https://preview.kestrune.com" + inbox});
}

TEST_F(NotificationsTest, HiddenOrMinimizedMainIsBroughtBackBeforeItNavigates) {
  for (const bool minimized : {true, false}) {
    start();
    load("main", "https://kestrune.com/dashboard");
    sign_in("main", "acc");
    if (minimized) {
      driver->user_minimize("main");
    } else {
      driver->user_close("main");  // closing main hides it
    }
    // Drops what the load and the arrangement recorded, so that the comparison below sees only
    // what the click asked for. The same four requests are expected in both cases, whichever way
    // main was put away.
    driver->window("main")->requests_made.clear();
    notifications::activate(app, click("acc"));
    backend->drain();
    const auto* main = driver->window("main");
    EXPECT_EQ(main->requests_made,
              (std::vector<std::string>{"unminimize", "show", "focus", "navigate https://kestrune.com" + inbox}));
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->visible);
    EXPECT_TRUE(main->focused);
    TearDown();
    SetUp();
  }
}

TEST_F(NotificationsTest, ClicksThatChangeNothing) {
  struct Case {
    const char* name;
    Destination destination;
  };
  // main is signed in as "acc" for all rows, so a click for "other" is dropped at once rather than
  // queued: waiting is only for the time before any account is known.
  const Case cases[] = {
      {"another account", click("other")},
      {"href outside the website", click("acc", "/dashboard/websites/other/inbox")},
      {"href without the trailing slash", click("acc", "/dashboard/websites/acme")},
      {"account with a dot", click("a.b")},
  };
  start();
  load("main", "https://kestrune.com/dashboard");
  sign_in("main", "acc");
  for (const auto& c : cases) {
    notifications::activate(app, c.destination);
    backend->drain();
    EXPECT_TRUE(navigations("main").empty()) << c.name;
    EXPECT_EQ(pending(), 0u) << c.name;
  }
  // An invalid click is dropped before it is queued, too.
  load("main", "https://kestrune.com/dashboard");
  // The load above cleared main's account, so a valid click would be queued now. This href begins
  // with the right website but climbs out of it with "..", and the empty queue shows that it is
  // judged before queuing.
  notifications::activate(app, click("acc", "/dashboard/websites/acme/../x/"));
  backend->drain();
  EXPECT_EQ(pending(), 0u);
}

TEST_F(NotificationsTest, ReadingInbox) {
  struct Case {
    const char* name;
    std::function<void(shellkit::headless::HeadlessDriver&)> arrange;
    Destination destination;
    bool reading;
  };
  // Account, website, visibility and focus must all agree for a true answer, and a focus query
  // that fails counts as not reading. sign_in reports no inbox website id, so the first row is
  // true without one.
  const Case cases[] = {
      {"focused on the inbox", {}, click("acc"), true},
      {"minimized", [](auto& b) { b.user_minimize("main"); }, click("acc"), false},
      {"hidden", [](auto& b) { b.user_close("main"); }, click("acc"), false},
      {"other account", {}, click("other"), false},
      {"other website", {}, Destination{"e1", "acc", "w2", "beta", "/dashboard/websites/beta/"}, false},
      {"not focused", [](auto& b) { b.window("main")->focused = false; }, click("acc"), false},
      {"focus query fails", [](auto& b) { b.failures().is_focused = true; }, click("acc"), false},
  };
  for (const auto& c : cases) {
    start();
    load("main", "https://kestrune.com" + inbox);
    sign_in("main", "acc");
    driver->user_focus("main");
    // Rows with nothing to arrange hold an empty std::function, and calling that would throw.
    if (c.arrange) {
      c.arrange(*driver);
    }
    EXPECT_EQ(notifications::reading_inbox(*app, c.destination), c.reading) << c.name;
    TearDown();
    SetUp();
  }
}

TEST_F(NotificationsTest, ReadingInboxFromAWorkerWaitsForTheUiThread) {
  start();
  load("main", "https://kestrune.com" + inbox + "/");
  sign_in("main", "acc");
  driver->user_focus("main");
  // std::launch::async is required: with the default policy the task could be deferred, wait_for
  // would then never return ready, and the loop below would not end.
  auto answer = std::async(std::launch::async, [this] { return notifications::reading_inbox(*app, click("acc")); });
  // Polls instead of calling get() right away, because the worker waits for this thread to serve
  // its queries and a blocking get() would leave both waiting.
  while (answer.wait_for(0s) != std::future_status::ready) {
    backend->drain();  // the worker's window queries run here, on the UI thread
  }
  EXPECT_TRUE(answer.get());
}

TEST_F(NotificationsTest, DamagedLock) {
  start();
  load("main", "https://kestrune.com" + inbox);
  sign_in("main", "acc");
  driver->user_focus("main");
  ASSERT_TRUE(notifications::reading_inbox(*app, click("acc")));
  damage();
  EXPECT_EQ(error(driver->call("main", "desktop_notification_reset", json::object())), "notification_state");
  // Epoch 2 is the current one (load 1, sign_in's reset 2), so the refusal comes from the damaged
  // state and not from a stale epoch.
  EXPECT_EQ(error(report("main", "acc", 2)), "notification_state");
  EXPECT_EQ(error(report("main", nullptr, 2)), "notification_state");
  EXPECT_FALSE(notifications::reading_inbox(*app, click("acc")));
  notifications::activate(app, click("acc", inbox + "?after"));
  backend->drain();
  EXPECT_TRUE(navigations("main").empty());
  // Page loads and window destruction carry on without the reading state.
  load("main", "https://kestrune.com/dashboard");
  ASSERT_TRUE(open_site());
  driver->user_close("torn-b");
  EXPECT_EQ(driver->window("torn-b"), nullptr);
}

// Clicks from many threads while the UI thread loads pages, resets and
// reports: every click ends carried out, queued or dropped, and the queue
// never grows past its bound. Meant for the ThreadSanitizer build too.
TEST_F(NotificationsTest, ClicksFromManyThreadsWhilePagesResetAndReport) {
  start();
  load("main", "https://kestrune.com/dashboard");
  make_ready("main");
  ASSERT_TRUE(open_site());
  load("torn-b", "https://kestrune.com/site");
  make_ready("torn-b");
  constexpr int threads = 6;
  constexpr int clicks = 200;
  // Counts workers still running. The loop on the UI thread lasts until it reaches zero, so each
  // worker lowers it as its last step.
  std::atomic<int> running = threads;
  std::atomic<int> reading_answers = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([this, t, &running, &reading_answers] {
      for (int i = 0; i < clicks; ++i) {
        const auto account = (i % 3 == 0) ? std::string("other") : std::string("acc");
        notifications::activate(app, click(account, inbox + "?t=" + std::to_string(t) + "&i=" + std::to_string(i)));
        // True for i = 0, 50, 100 and 150, so each worker posts 4 questions and the six together
        // 24, the number checked at the end.
        if (i % 50 == 0) {
          // The reading question asks the windows: a worker posts it to the UI thread.
          app->post([this, &reading_answers] {
            (void)notifications::reading_inbox(*app, click("acc"));
            ++reading_answers;
          });
        }
      }
      --running;
    });
  }
  int round = 0;
  int refused = 0;
  while (running.load() > 0) {
    const std::string label = (round % 2 == 0) ? "main" : "torn-b";
    if (driver->window(label)->loading) {
      // A click navigated the window: its new page loads (and resets the window).
      driver->report_load(label, shellkit::PageLoadPhase::started);
      driver->report_load(label, shellkit::PageLoadPhase::finished);
    }
    const auto epoch = driver->call(label, "desktop_notification_reset", json::object());
    if (!epoch || !epoch->value("ok", false)) {
      ++refused;
      backend->drain();  // keep serving the workers' window queries
      continue;
    }
    // Mixes the three kinds of report: round 0 and 15 give null, 5 and 10 give "other", 1 and 2
    // give "acc". Queued clicks for either account thus get released, dropped or left waiting as
    // the rounds go by.
    const auto account = round % 3 == 0 ? json(nullptr) : json(round % 5 == 0 ? "other" : "acc");
    // Uses the epoch the reset has just returned, so a refusal here would mean that another reset
    // slipped in between; the test expects none.
    if (!report(label, account, epoch->at("value").get<std::uint64_t>())->value("ok", false)) {
      ++refused;
    }
    backend->drain();
    backend->advance(1ms);
    ++round;
  }
  for (auto& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(refused, 0);
  // Workers may have posted after the loop's last drain. With all of them joined nothing new can
  // arrive, so this drain completes the count of answers.
  backend->drain();
  EXPECT_EQ(reading_answers.load(), threads * (clicks / 50));
  EXPECT_LE(pending(), 32u);
}

}  // namespace
}  // namespace kestrune::testing
