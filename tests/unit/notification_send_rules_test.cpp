// The bookkeeping behind sending: reserving and remembering event keys on
// State directly, the bounded map of notifications the server shows, and
// the escaping of text for servers that read markup.

#include <gtest/gtest.h>

#include "shellkit/desktop/markup.h"
#include "shellkit/desktop/shown_notifications.h"
#include "src/notifications/send.h"
#include "src/notifications/state.h"

namespace kestrune::notifications {
namespace {
using shellkit::desktop::escape_markup;
using shellkit::desktop::ShownNotifications;

// Makes prefix0, prefix1 and so on. Batches with different prefixes share no id, so each id counts
// as new when it is reserved. A count of 0 gives an empty list.
std::vector<std::string> ids(const std::string& prefix, int count) {
  std::vector<std::string> made;
  for (int i = 0; i < count; ++i) {
    made.push_back(prefix + std::to_string(i));
  }
  return made;
}

TEST(ReserveEvents, SkipsKeysUnderWayHandledOrRepeated) {
  State state;
  remember(state, {"acc", "handled"});
  ASSERT_TRUE(reserve_events(state, "acc", {"under-way"}));
  // Of the five ids, "handled" is remembered, "under-way" is reserved and the second "new" repeats
  // the first. Two remain, in the order given.
  const auto batch = reserve_events(state, "acc", {"new", "handled", "under-way", "new", "other"});
  ASSERT_TRUE(batch);
  EXPECT_EQ(*batch, (std::vector<EventKey>{{"acc", "new"}, {"acc", "other"}}));
  // "under-way" from the first call plus "new" and "other".
  EXPECT_EQ(state.reserved.size(), 3u);
  // The same event of another account is another key.
  EXPECT_EQ(reserve_events(state, "acc2", {"handled"})->size(), 1u);
  // Having nothing left to reserve is a success with an empty batch, not an error.
  EXPECT_TRUE(reserve_events(state, "acc", {"new"})->empty());
}

TEST(ReserveEvents, AtMost512Reserved) {
  for (const int already : {462, 500, 511, 512}) {
    State state;
    ASSERT_TRUE(reserve_events(state, "acc", ids("held-", already)));
    const int room = 512 - already;
    if (room > 0) {
      // Fills the rest: with 462 held, 50 more fit, and with 500 held, 12 more. The limit itself
      // may be reached.
      EXPECT_EQ(reserve_events(state, "acc", ids("fits-", std::min(room, 50)))->size(),
                static_cast<std::size_t>(std::min(room, 50)))
          << already;
    }
    const auto size_before = state.reserved.size();
    // Asks for exactly one key more than there is room for. The set is full by now in each round,
    // so that is 512 - 512 + 1 = 1 key.
    EXPECT_EQ(reserve_events(state, "acc", ids("over-", 512 - int(size_before) + 1)).error(), "notification_busy")
        << already;
    // A refused batch is refused whole and leaves nothing reserved.
    EXPECT_EQ(state.reserved.size(), size_before) << already;
  }
}

TEST(Remember, KeepsTheNewestTenThousand) {
  State state;
  ASSERT_TRUE(reserve_events(state, "acc", {"first"}));
  remember(state, {"acc", "first"});
  // Remembering a key also ends its reservation, which makes room under the limit of 512.
  EXPECT_TRUE(state.reserved.empty());
  // With "first" these make exactly 10,000 keys, so nothing has to go yet. The next key pushes out
  // "first", and "k0" becomes the oldest.
  for (int i = 0; i < 9'999; ++i) {
    remember(state, {"acc", "k" + std::to_string(i)});
  }
  EXPECT_TRUE(state.remembered.contains({"acc", "first"}));
  remember(state, {"acc", "last"});
  EXPECT_EQ(state.remembered.size(), 10'000u);
  EXPECT_FALSE(state.remembered.contains({"acc", "first"}));
  EXPECT_EQ(state.remembered.front(), (EventKey{"acc", "k0"}));
}

TEST(RememberedKeys, AKeyQueuedTwiceStaysUntilItsLastCopyLeaves) {
  RememberedKeys keys;
  keys.push_back({"a", "1"});
  keys.push_back({"a", "1"});
  keys.push_back({"a", "2"});
  // Takes away one of the two copies. A plain set beside the queue would lose the key here,
  // although its second copy is still queued.
  keys.pop_front();
  EXPECT_TRUE(keys.contains({"a", "1"}));
  keys.pop_front();
  EXPECT_FALSE(keys.contains({"a", "1"}));
  EXPECT_TRUE(keys.contains({"a", "2"}));
  // The parts are not interchangeable.
  EXPECT_FALSE(keys.contains({"2", "a"}));
}

TEST(ShownNotifications, ReplacesForgetsAndStaysBounded) {
  ShownNotifications shown(3);
  shown.shown(1, "one");
  shown.shown(2, "two");
  EXPECT_EQ(shown.server_id("one"), 1u);
  EXPECT_EQ(shown.identifier(2), "two");
  // The server gave the identifier a new id: the old one is forgotten.
  shown.shown(5, "one");
  EXPECT_EQ(shown.server_id("one"), 5u);
  EXPECT_EQ(shown.identifier(1), std::nullopt);
  // Leaves only "one" in the map, so "six" and "seven" fill it to its bound of 3 and "eight" is
  // the first that needs a place.
  shown.forget(2);
  EXPECT_EQ(shown.server_id("two"), std::nullopt);
  shown.shown(6, "six");
  shown.shown(7, "seven");
  shown.shown(8, "eight");  // the oldest, "one", goes
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown.server_id("one"), std::nullopt);
  EXPECT_EQ(shown.server_id("eight"), 8u);
}

TEST(EscapeMarkup, ShowsExactlyTheText) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The last row holds text that already looks escaped. Its ampersand is escaped again, so that
  // the reader sees "&amp;" as it was written. Bytes of non-ASCII letters pass unchanged.
  const Case cases[] = {
      {"", ""},
      {"plain \xC5\xBC\xC3\xB3\xC5\x82w", "plain \xC5\xBC\xC3\xB3\xC5\x82w"},
      {"<b>&", "&lt;b&gt;&amp;"},
      {"a \"q\" 'x' &amp;", "a &quot;q&quot; &#39;x&#39; &amp;amp;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_markup(c.text), c.escaped) << c.text;
  }
}

}  // namespace
}  // namespace kestrune::notifications
