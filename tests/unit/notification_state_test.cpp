// The reading state of windows: epochs, identities, the window-state report
// and the queue of clicks, on State directly.

#include <gtest/gtest.h>

#include "src/notifications/activate.h"
#include "src/notifications/state.h"
#include "src/notifications/state_commands.h"

namespace kestrune::notifications {
namespace {

using namespace std::chrono_literals;
using std::optional;
using std::string;

// Only the account and the id matter to these tests: the account decides which window may take the
// click, the id tells clicks apart.
Destination click(string account, string id = "e1") {
  return Destination{std::move(id), std::move(account), "w1", "acme", "/dashboard/websites/acme/inbox"};
}

TEST(NotificationState, ResetCountsPerLabelFromOne) {
  State s;
  EXPECT_EQ(reset_window(s, "main"), 1u);
  EXPECT_EQ(reset_window(s, "main"), 2u);
  // Another label starts its own count and does not disturb that of "main", which goes on with 3.
  EXPECT_EQ(reset_window(s, "torn-a"), 1u);
  EXPECT_EQ(reset_window(s, "main"), 3u);
}

TEST(NotificationState, ValidIdentity) {
  struct Case {
    string text;
    bool valid;
  };
  // An identity has 1 to 256 bytes, each an ASCII letter, a digit, "_" or "-". The text with a
  // zero byte needs its length: without it the string would end at "a", which is valid.
  const Case cases[] = {
      {string(256, 'a'), true}, {string(257, 'a'), false},  {"", false},
      {"a.b", false},           {"Zz09_-", true},           {"\xC5\x82ukasz", false},
      {"a b", false},           {string("a\0b", 3), false}, {"a/b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_identity(c.text), c.valid) << c.text.size() << " " << c.text.substr(0, 16);
  }
}

TEST(NotificationState, CurrentIdentity) {
  State s;
  // Epoch 0 does not count as a match for a window that has never been reset.
  EXPECT_FALSE(current_identity(s, "main", 0, "acc"));  // nothing recorded
  const auto epoch = reset_window(s, "main");
  EXPECT_FALSE(current_identity(s, "main", epoch, "acc"));  // no account reported
  ASSERT_TRUE(report_window_state(s, "main", "acc", std::nullopt, epoch, 0ns));
  EXPECT_TRUE(current_identity(s, "main", epoch, "acc"));
  EXPECT_FALSE(current_identity(s, "main", epoch - 1, "acc"));  // one behind
  EXPECT_FALSE(current_identity(s, "main", epoch, "acC"));
  EXPECT_FALSE(current_identity(s, "torn-a", epoch, "acc"));
}

TEST(NotificationState, WindowStateReports) {
  struct Case {
    const char* name;
    optional<string> account;
    optional<string> inbox;
    std::int64_t epoch_offset;  // relative to the window's current epoch
    optional<string> error;
    optional<string> reading_as;  // the window's account afterwards
  };
  // The two kinds of refusal differ in what they leave. A wrong epoch is answered before the
  // report can change anything, so "old" stays, while a bad identity at the right epoch removes
  // the window's account. The inbox id is checked only when there is an account.
  const Case cases[] = {
      {"current epoch", "acc", "site1", 0, {}, "acc"},
      {"stale epoch keeps the old state", "other", {}, -1, "notification_epoch", "old"},
      {"future epoch", "other", {}, 1, "notification_epoch", "old"},
      {"256 bytes", string(256, 'x'), {}, 0, {}, string(256, 'x')},
      {"257 bytes drops the old state", string(257, 'x'), {}, 0, "notification_identity", {}},
      {"empty", "", {}, 0, "notification_identity", {}},
      {"dot", "a.b", {}, 0, "notification_identity", {}},
      {"non-ASCII letter", "\xC3\xA5", {}, 0, "notification_identity", {}},
      {"bad inbox id", "acc", "in box", 0, "notification_identity", {}},
      {"no account with a bad inbox id", {}, "in box", 0, {}, {}},
      {"no account", {}, {}, 0, {}, {}},
  };
  for (const auto& c : cases) {
    State s;
    const auto epoch = reset_window(s, "main");
    // Each row starts from a window that reads as "old", so it shows whether the report kept,
    // replaced or removed that account.
    ASSERT_TRUE(report_window_state(s, "main", "old", {}, epoch, 0ns));
    // The first reset gives epoch 1, so an offset of -1 reports 0 and an offset of 1 reports 2.
    const auto result =
        report_window_state(s, "main", c.account, c.inbox, static_cast<std::uint64_t>(epoch + c.epoch_offset), 0ns);
    if (c.error) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(result) << c.name;
    }
    const auto it = s.windows.find("main");
    if (c.reading_as) {
      ASSERT_NE(it, s.windows.end()) << c.name;
      EXPECT_EQ(it->second.account_id, *c.reading_as) << c.name;
    } else {
      // A window without an account has no entry at all, rather than an entry with an empty
      // account.
      EXPECT_EQ(it, s.windows.end()) << c.name;
    }
  }
}

TEST(NotificationState, ReportBeforeAnyResetIsRefusedEvenAtEpochZero) {
  // The window has no epoch yet. If a missing one were read as 0, this report would be accepted.
  State s;
  const auto result = report_window_state(s, "main", "acc", {}, 0, 0ns);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "notification_epoch");
}

// pending is emptied exactly when a window that had a reading state loses it.
TEST(NotificationState, PendingEmptiedOnlyWhenAWindowLosesItsReadingState) {
  struct Case {
    const char* name;
    bool window_had_account;
    std::function<void(State&, std::uint64_t epoch)> act;
    bool emptied;
  };
  // Switching accounts keeps the queue, since the window goes on reading. A report that ends in an
  // error leaves the queue alone too, even the refused identity, which does remove the window's
  // account.
  const Case cases[] = {
      {"reset of a reading window", true, [](State& s, std::uint64_t) { reset_window(s, "torn-a"); }, true},
      {"reset of a window without account", false, [](State& s, std::uint64_t) { reset_window(s, "torn-a"); }, false},
      {"report without account, had one", true,
       [](State& s, std::uint64_t e) { (void)report_window_state(s, "torn-a", {}, {}, e, 0ns); }, true},
      {"report without account, had none", false,
       [](State& s, std::uint64_t e) { (void)report_window_state(s, "torn-a", {}, {}, e, 0ns); }, false},
      {"switch to another account", true,
       [](State& s, std::uint64_t e) { (void)report_window_state(s, "torn-a", "c", {}, e, 0ns); }, false},
      {"refused identity", true,
       [](State& s, std::uint64_t e) { (void)report_window_state(s, "torn-a", "c.d", {}, e, 0ns); }, false},
      {"stale epoch", true,
       [](State& s, std::uint64_t e) { (void)report_window_state(s, "torn-a", {}, {}, e - 1, 0ns); }, false},
  };
  for (const auto& c : cases) {
    State s;
    const auto epoch = reset_window(s, "torn-a");
    if (c.window_had_account) {
      ASSERT_TRUE(report_window_state(s, "torn-a", "b", {}, epoch, 0ns));
    }
    // The click is for "a", while the window reads as "b" or turns to "c", so no report here can
    // take it. All times are 0, so it cannot expire either. An empty queue therefore means that it
    // was cleared.
    queue_activation(s, 0ns, click("a"));
    c.act(s, epoch);
    EXPECT_EQ(s.pending.empty(), c.emptied) << c.name;
  }
}

TEST(NotificationState, QueuedClickLivesThirtySecondsExactly) {
  struct Case {
    std::chrono::nanoseconds age;
    bool carried_out;
  };
  // The click is queued at 5s and the window reports at 5s plus the age. At exactly 30s it is
  // still handed over, one nanosecond later it is not.
  for (const auto& c : {Case{0ns, true}, Case{30s, true}, Case{30s + 1ns, false}}) {
    State s;
    queue_activation(s, 5s, click("a"));
    const auto epoch = reset_window(s, "main");
    // A successful report returns the waiting clicks of the account it names, so the caller has to
    // carry them out: they are no longer in the queue.
    const auto taken = report_window_state(s, "main", "a", {}, epoch, 5s + c.age);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->size(), c.carried_out ? 1u : 0u) << c.age.count();
    // True in all three cases: the click was either handed over or dropped as too old.
    EXPECT_TRUE(s.pending.empty());
  }
}

TEST(NotificationState, TakeActivationsKeepsOtherAccountsInOrder) {
  State s;
  queue_activation(s, 0s, click("a", "1"));
  queue_activation(s, 1s, click("b", "2"));
  queue_activation(s, 2s, click("a", "3"));
  queue_activation(s, 3s, click("c", "4"));
  // Set directly, because report_window_state would itself take the clicks for "a" and leave
  // nothing for the call under test.
  s.windows["main"] = WindowState{"a"};
  // Takes both clicks for "a" in the order they came. Those for "b" and "c" stay, also in order,
  // for windows that may read as them later.
  const auto taken = take_activations(s, 3s);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].id, "1");
  EXPECT_EQ(taken[1].id, "3");
  ASSERT_EQ(s.pending.size(), 2u);
  EXPECT_EQ(s.pending[0].destination.id, "2");
  EXPECT_EQ(s.pending[1].destination.id, "4");
  // Dead entries are dropped, whatever their account.
  EXPECT_TRUE(take_activations(s, 31s + 1ns).empty());
  // At 31s and 1ns, click "2" from 1s is one nanosecond too old and goes, though no window reads
  // as "b". Click "4" from 3s is about 28 seconds old and stays.
  EXPECT_EQ(s.pending.size(), 1u);
}

TEST(NotificationState, QueueHoldsTheLast32AndDropsTheDead) {
  State s;
  // Ids 0 to 32 make one click more than the queue holds, so the oldest, "0", is dropped. They lie
  // only milliseconds apart, so age plays no part here.
  for (int i = 0; i < 33; ++i) {
    queue_activation(s, std::chrono::milliseconds(i), click("a", std::to_string(i)));
  }
  ASSERT_EQ(s.pending.size(), 32u);
  EXPECT_EQ(s.pending.front().destination.id, "1");
  EXPECT_EQ(s.pending.back().destination.id, "32");
  // A click long after: every earlier one has died and goes before the new one is added.
  queue_activation(s, 40s, click("a", "late"));
  // The youngest of the earlier clicks came at 32 ms and is almost 40 seconds old by now, past the
  // limit of 30.
  ASSERT_EQ(s.pending.size(), 1u);
  EXPECT_EQ(s.pending.front().destination.id, "late");
}

}  // namespace
}  // namespace kestrune::notifications
