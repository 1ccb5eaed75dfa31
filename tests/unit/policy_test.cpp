// Which navigations a window may make, which are app documents, which URLs
// may open a site window.

#include <gtest/gtest.h>

#include <thread>

#include "src/offline/policy.h"
#include "src/windows/site_url.h"

namespace {

using namespace kestrune;

// The three answers are separate: a page may be open to navigation without being an app document,
// and an app document need not be allowed in a site window.
struct Verdict {
  bool navigation;
  bool app_document;
  bool site_window;
};

// The first two checks need a parsed URL, while the site window check takes the raw text and does
// its own reading. Text that does not parse, such as "/dashboard", therefore counts as false for
// the first two but still goes through the third.
Verdict judge(std::string_view text) {
  const auto url = shellkit::url::Url::parse(text);
  if (!url) {
    return {false, false, allowed_site_window_url(text).has_value()};
  }
  return {offline::navigation_is_allowed(*url), offline::is_app_document(*url),
          allowed_site_window_url(text).has_value()};
}

TEST(NavigationPolicy, DecisionTable) {
  // The marker is made at run time, so the rows that need it are built from the current value.
  const std::string marker = offline::full_offline_marker();
  struct Case {
    std::string url;
    Verdict expected;
  };
  const Case cases[] = {
      {"https://kestrune.com/dashboard", {true, true, true}},
      {"https://www.kestrune.com/", {true, true, true}},
      {"https://preview.kestrune.com/x?y#z", {true, true, true}},
      {"https://KESTRUNE.com:8443/a?b#c", {true, true, true}},
      {"http://kestrune.com/", {true, true, false}},
      {"http://www.kestrune.com/", {true, true, false}},
      {"https://localhost/", {true, true, false}},
      {"https://127.0.0.1:4443/", {true, true, false}},
      {"http://localhost:3000/dashboard", {true, true, true}},
      {"http://127.0.0.1:9/", {true, true, true}},
      {"http://0x7f.1/", {true, true, true}},  // the parser's dotted form of the loopback address
      {"https://accounts.kestrune.com/login", {true, false, false}},
      {"http://accounts.kestrune.com/login", {false, false, false}},
      {"about:blank", {true, false, false}},
      {"about:srcdoc", {true, false, false}},
      {"data:text/html,<p>" + marker, {true, false, false}},
      {"data:text/html,<!--" + marker + "-->", {true, false, false}},
      {"data:text/html,hello", {false, false, false}},
      {"data:text/html,qv-offline-00000000000000000000000000000000", {false, false, false}},
      {"https://evil.kestrune.com/", {false, false, false}},
      {"https://kestrune.com.evil.example/", {false, false, false}},
      {"https://notkestrune.com/", {false, false, false}},
      {"file:///etc/passwd", {false, false, false}},
      {"blob:https://kestrune.com/uuid", {false, false, false}},
      {"mailto:someone@kestrune.com", {false, false, false}},
      {"tel:+46", {false, false, false}},
      {"kestrune://localhost/index.html", {false, false, false}},
      {"javascript:alert(1)", {false, false, false}},
      {"/dashboard", {false, false, false}},
  };
  for (const auto& c : cases) {
    const auto v = judge(c.url);
    EXPECT_EQ(v.navigation, c.expected.navigation) << c.url;
    EXPECT_EQ(v.app_document, c.expected.app_document) << c.url;
    EXPECT_EQ(v.site_window, c.expected.site_window) << c.url;
  }
}

TEST(NavigationPolicy, MarkerWithOneDigitChangedIsRefused) {
  std::string marker = offline::full_offline_marker();
  // The replacement is another hex digit, so length and alphabet stay right and only the value is
  // wrong: a last digit of 'a' becomes '0', and '0' becomes '1'. The policy must compare the whole
  // marker, not its shape.
  marker.back() = marker.back() == '0' ? '1' : '0';
  const auto url = shellkit::url::Url::parse("data:text/html," + marker);
  ASSERT_TRUE(url);
  EXPECT_FALSE(offline::navigation_is_allowed(*url));
}

TEST(NavigationPolicy, HostIsApp) {
  // nullopt stands for a URL without a host, and like the empty host it must not match.
  EXPECT_FALSE(offline::host_is_app(std::nullopt));
  EXPECT_FALSE(offline::host_is_app(""));
  EXPECT_TRUE(offline::host_is_app("localhost"));
  EXPECT_FALSE(offline::host_is_app("LOCALHOST"));  // hosts arrive lower-cased from the parser
  EXPECT_FALSE(offline::host_is_app("accounts.kestrune.com"));
}

TEST(OfflineMarker, MadeOnceFromRandomHexEvenUnderConcurrentFirstUse) {
  std::vector<std::thread> threads;
  // The vector has its full size before any thread starts, and each thread writes only its own
  // slot, so no lock is needed.
  std::vector<const std::string*> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing i while the threads run.
    threads.emplace_back([&, i] { seen[i] = &offline::offline_mark(); });
  }
  // Joining makes the threads' writes visible to the checks below; destroying a thread that was
  // not joined would end the program.
  for (auto& t : threads) {
    t.join();
  }
  for (const auto* s : seen) {
    // These are addresses, not texts: every caller must get the very same string object.
    EXPECT_EQ(s, seen.front());
  }
  const auto& mark = offline::offline_mark();
  ASSERT_EQ(mark.size(), 32u);
  EXPECT_EQ(mark.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(offline::full_offline_marker(), "qv-offline-" + mark);
}

}  // namespace
