// Reading "desktop-open-site-window" payloads and mapping labels.

#include <gtest/gtest.h>

#include "src/windows/site_windows.h"

namespace {

using kestrune::read_open_site_window_request;
using kestrune::sanitize_torn_label;

TEST(SiteWindowRequest, ObjectAndArrayForms) {
  // The object form goes by name and ignores keys it does not know, such as "extra".
  auto r = read_open_site_window_request(
      R"({"requestId":"r1","url":"https://kestrune.com/x","label":"torn-a","x":10,"y":20.5,"extra":[1]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->request_id, "r1");
  EXPECT_EQ(r->label, "torn-a");
  EXPECT_EQ(r->x, 10.0);
  EXPECT_EQ(r->y, 20.5);

  // The array form goes by position: request id, URL, label, x, y. Both coordinates need their
  // place, and null marks one that is not given, whereas the object form may simply leave them
  // out.
  r = read_open_site_window_request(R"(["r2","https://kestrune.com/x","torn-b",null,5])");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->request_id, "r2");
  EXPECT_EQ(r->x, std::nullopt);
  EXPECT_EQ(r->y, 5.0);

  r = read_open_site_window_request(R"({"requestId":"r3","url":"u","label":"l"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->x, std::nullopt);
}

TEST(SiteWindowRequest, UnreadablePayloads) {
  // Values are not converted, so a numeric request id or an x of "1" is refused. A repeated key is
  // refused even when both values are the same, as with "url":"a" given twice. An array must have
  // exactly five elements: four and six both fail.
  const char* cases[] = {
      "",
      "not json",
      "null",
      "42",
      R"({"url":"https://kestrune.com/","label":"torn-a"})",
      R"({"requestId":1,"url":"https://kestrune.com/","label":"torn-a"})",
      R"({"requestId":"r","url":"https://kestrune.com/","label":"torn-a","x":"1"})",
      R"({"requestId":"r","requestId":"s","url":"https://kestrune.com/","label":"torn-a"})",
      R"({"requestId":"r","url":"a","url":"a","label":"torn-a"})",
      R"(["r","https://kestrune.com/","torn-a",1])",
      R"(["r","https://kestrune.com/","torn-a",1,2,3])",
      R"(["r","https://kestrune.com/","torn-a",true,2])",
      R"({"requestId":"r","url":"https://kestrune.com/","label":"torn-a")",
  };
  for (const char* payload : cases) {
    EXPECT_FALSE(read_open_site_window_request(payload)) << payload;
  }
  // Deeply nested and huge payloads are read or refused, never a crash.
  EXPECT_FALSE(read_open_site_window_request(std::string(100000, '[') + std::string(100000, ']')));
  // 1 << 20 is 1,048,576 characters. Length alone is no reason to refuse, and the size check shows
  // that nothing was cut off.
  const std::string huge(1 << 20, 'a');
  const auto big = read_open_site_window_request(R"({"requestId":")" + huge + R"(","url":"u","label":"l"})");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->request_id.size(), huge.size());
}

TEST(SiteWindowRequest, LabelMapping) {
  // Different labels can map to the same result, as this line and the next show, so a mapped label
  // does not identify the original.
  EXPECT_EQ(sanitize_torn_label("torn-a.b c"), "torn-a-b-c");
  EXPECT_EQ(sanitize_torn_label("torn-a b.c"), "torn-a-b-c");
  EXPECT_EQ(sanitize_torn_label("torn-Ab_9-z"), "torn-Ab_9-z");
  // The escapes are three characters of two, three and four UTF-8 bytes. Each character becomes
  // one '-', not each byte, so three dashes follow the one already in "torn-"; counting bytes
  // would give nine.
  EXPECT_EQ(sanitize_torn_label("torn-\xc3\xa5\xe2\x82\xac\xf0\x9f\x98\x80x"), "torn----x");
  EXPECT_EQ(sanitize_torn_label(""), "");
}

}  // namespace
