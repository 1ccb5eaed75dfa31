// Reading and writing the notification records.

#include <gtest/gtest.h>

#include "src/notifications/records.h"

namespace kestrune::notifications {
namespace {

using json = nlohmann::json;

// A valid record that the tests copy and then alter. It is const, so no test can change what the
// next one starts from.
const json full_destination = {{"id", "e1"},
                               {"accountId", "acc"},
                               {"websiteId", "w1"},
                               {"websiteSlug", "acme"},
                               {"href", "/dashboard/websites/acme/inbox"}};

TEST(DestinationRecord, ReadsTheFiveKeysAndIgnoresOthers) {
  auto with_extra = full_destination;
  // A key the reader does not know must not make the record unreadable, not even one with a number
  // as its value.
  with_extra["extra"] = 5;
  const auto d = read_destination(with_extra);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(*d, (Destination{"e1", "acc", "w1", "acme", "/dashboard/websites/acme/inbox"}));
}

TEST(DestinationRecord, UnreadableRecords) {
  struct Case {
    const char* name;
    json value;
    const char* error;
  };
  auto without_href = full_destination;
  without_href.erase("href");
  auto numeric_website = full_destination;
  numeric_website["websiteId"] = 7;
  auto null_id = full_destination;
  null_id["id"] = nullptr;
  // A key that is present but null is a wrong type, not a missing field. The array holds a valid
  // record, which shows that the outermost value itself has to be a map.
  const Case cases[] = {
      {"no href", without_href, "missing field `href`"},
      {"number as websiteId", numeric_website, "invalid type for `websiteId`: expected a string"},
      {"null id", null_id, "invalid type for `id`: expected a string"},
      {"array", json::array({full_destination}), "invalid type: expected a map"},
      {"string", "x", "invalid type: expected a map"},
  };
  for (const auto& c : cases) {
    const auto d = read_destination(c.value);
    // An assertion, not an expectation, because error() may not be read from a result that holds a
    // value. It ends the whole test at the first record that is read after all.
    ASSERT_FALSE(d) << c.name;
    EXPECT_EQ(d.error(), c.error) << c.name;
  }
}

TEST(DestinationRecord, WritesCompactJsonInFixedOrderAndReadsBack) {
  const Destination d{"e\"1", "acc", "w1", "acme", "/dashboard/websites/acme/inbox?q=ł€\n"};
  const auto text = write_destination(d);
  // The order is id, accountId, websiteId, websiteSlug, href. A plain nlohmann::json sorts its
  // keys and would put accountId first. The quote and the newline are escaped, while "ł€" stays as
  // UTF-8.
  EXPECT_EQ(text,
            "{\"id\":\"e\\\"1\",\"accountId\":\"acc\",\"websiteId\":\"w1\",\"websiteSlug\":\"acme\","
            "\"href\":\"/dashboard/websites/acme/inbox?q=ł€\\n\"}");
  const auto back = read_destination_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, d);
}

TEST(DestinationRecord, TextThatIsNotOneObjectWithUniqueKeys) {
  // The last text has all five fields with valid types, so only the repeated id can be the reason
  // to refuse it. "null" is valid JSON but not an object.
  for (const char* text : {"", "{", "null",
                           "{\"id\":\"a\",\"id\":\"b\",\"accountId\":\"a\",\"websiteId\":\"w\","
                           "\"websiteSlug\":\"s\",\"href\":\"/\"}"}) {
    EXPECT_FALSE(read_destination_text(text)) << text;
  }
}

TEST(NotificationRecord, ReadsEveryField) {
  auto value = full_destination;
  value["title"] = "Hi";
  value["body"] = "";
  // The order and the repeated "b" must survive reading: dropping repeats is left to
  // reserve_events.
  value["eventIds"] = {"b", "a", "b"};
  // The largest 64-bit unsigned value, which neither a signed integer nor a double could hold
  // exactly.
  value["epoch"] = 18446744073709551615ULL;
  value["ignored"] = {1, 2};
  const auto n = read_notification(value);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(n->destination.href, "/dashboard/websites/acme/inbox");
  EXPECT_EQ(n->title, "Hi");
  EXPECT_EQ(n->body, "");
  EXPECT_EQ(n->event_ids, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(n->epoch, 18446744073709551615ULL);
}

TEST(NotificationRecord, InvalidArguments) {
  auto base = full_destination;
  base["title"] = "t";
  base["body"] = "b";
  base["eventIds"] = {"e1"};
  base["epoch"] = 2;
  struct Case {
    const char* key;
    json value;  // null: the key is removed
    const char* error;
  };
  // Nothing is converted to fit: a single string does not become a list of one, -1 does not wrap
  // around to a huge number, 3.5 is not rounded and "3" is not parsed. The last row shows that the
  // destination's fields are checked here too, with the same messages.
  const Case cases[] = {
      {"title", nullptr, "missing field `title`"},
      {"body", 3, "invalid type for `body`: expected a string"},
      {"eventIds", "e1", "invalid type for `eventIds`: expected a sequence of strings"},
      {"eventIds", json::array({"e1", 2}), "invalid type for `eventIds`: expected a sequence of strings"},
      {"epoch", nullptr, "missing field `epoch`"},
      {"epoch", -1, "invalid type for `epoch`: expected u64"},
      {"epoch", 3.5, "invalid type for `epoch`: expected u64"},
      {"epoch", "3", "invalid type for `epoch`: expected u64"},
      {"accountId", nullptr, "missing field `accountId`"},
  };
  for (const auto& c : cases) {
    auto value = base;
    // Null in the table means "remove the key", so a field that is present but null cannot be
    // expressed here. UnreadableRecords has such a case.
    if (c.value.is_null()) {
      value.erase(c.key);
    } else {
      value[c.key] = c.value;
    }
    const auto n = read_notification(value);
    ASSERT_FALSE(n) << c.key << " " << c.value.dump();
    EXPECT_EQ(n.error(), c.error);
  }
}

}  // namespace
}  // namespace kestrune::notifications
