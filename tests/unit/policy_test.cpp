// Which navigations a window may make, which are app documents, which URLs
// may open a site window.

#include <gtest/gtest.h>

#include <thread>

#include "src/offline/policy.h"
#include "src/windows/site_url.h"

namespace {

using namespace kestrune;

struct Verdict {
  bool navigation;
  bool app_document;
  bool site_window;
};

// The built-in hosts, in a build that admits the development origin or not.
Deployment built_in(bool dev_origin_admitted) {
  // A local copy, so setting the flag leaves the build's own deployment alone and one test can
  // judge both kinds of build.
  Deployment d = deployment();
  d.dev_origin_admitted = dev_origin_admitted;
  return d;
}

// Asks all three questions of one address. The default deployment admits the development origin,
// so the table below gives the same results however the tree was configured.
Verdict judge(std::string_view text, const Deployment& d = built_in(true)) {
  const auto url = shellkit::url::Url::parse(text);
  // Without a parsed URL the first two questions cannot be put and count as refused. The site
  // window check takes the raw text, so it is still asked.
  if (!url) {
    return {false, false, allowed_site_window_url(text, d).has_value()};
  }
  return {offline::navigation_rule_for(d).allows(*url), offline::is_app_document(*url, d),
          allowed_site_window_url(text, d).has_value()};
}

TEST(NavigationPolicy, DecisionTable) {
  // The marker is random for each process, so the rows that contain it are built at run time.
  const std::string marker = offline::full_offline_marker();
  struct Case {
    std::string url;
    Verdict expected;
  };
  // The production hosts pass on any https port, as 8443 shows, but plain http opens no site
  // window. The development origin must match in scheme, host and port together. In 0x7f.1 the
  // first part is 127 and the last fills the remaining three bytes, giving 127.0.0.1. Data URLs
  // need the process's own marker: the row of zeros has the right shape and is still refused.
  const Case cases[] = {
      {"https://kestrune.com/dashboard", {true, true, true}},
      {"https://www.kestrune.com/", {true, true, true}},
      {"https://preview.kestrune.com/x?y#z", {true, true, true}},
      {"https://KESTRUNE.com:8443/a?b#c", {true, true, true}},
      {"http://kestrune.com/", {true, true, false}},
      {"http://www.kestrune.com/", {true, true, false}},
      {"http://localhost:3000/dashboard", {true, true, true}},
      {"http://127.0.0.1:3000/", {true, true, true}},
      {"http://0x7f.1:3000/", {true, true, true}},  // the parser's dotted form of the loopback address
      // Loopback ports besides the development origin's are any local user's.
      {"http://127.0.0.1:8081/login", {false, false, false}},
      {"http://localhost:3001/dashboard", {false, false, false}},
      {"http://127.0.0.1:9/", {false, false, false}},
      {"http://localhost/", {false, false, false}},
      {"http://0x7f.1/", {false, false, false}},
      {"https://localhost:3000/", {false, false, false}},
      {"https://localhost/", {false, false, false}},
      {"https://127.0.0.1:4443/", {false, false, false}},
      {"http://127.0.0.2:3000/", {false, false, false}},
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
  // The result is still a hex digit in a marker of the same length, so only an exact comparison
  // can refuse it.
  marker.back() = marker.back() == '0' ? '1' : '0';
  const auto url = shellkit::url::Url::parse("data:text/html," + marker);
  ASSERT_TRUE(url);
  EXPECT_FALSE(offline::navigation_is_allowed(*url));
}

// A release build: loopback hosts are outside hosts on every port, the
// development origin's too; the production hosts stay.
TEST(NavigationPolicy, ReleaseBuildsTreatLoopbackAsOutside) {
  const Deployment release = built_in(false);
  for (const char* url : {"http://localhost:3000/dashboard", "http://127.0.0.1:3000/", "http://localhost:8080/",
                          "http://127.0.0.1:8081/login", "https://localhost/"}) {
    const auto v = judge(url, release);
    EXPECT_FALSE(v.navigation) << url;
    EXPECT_FALSE(v.app_document) << url;
    EXPECT_FALSE(v.site_window) << url;
  }
  const auto production = judge("https://kestrune.com/dashboard", release);
  EXPECT_TRUE(production.navigation && production.app_document && production.site_window);
  // The engine's copy of the rule says the same.
  const auto rule = shellkit::NavigationRule::from_json(offline::navigation_rule_for(release).to_json());
  // Reading the JSON back can yield nothing, so this must hold before the rule is dereferenced.
  ASSERT_TRUE(rule);
  EXPECT_FALSE(rule->allows(*shellkit::url::Url::parse("http://localhost:3000/dashboard")));
  // Without this counterpart, a JSON copy that refused everything would also pass the check above.
  const auto dev_rule = shellkit::NavigationRule::from_json(offline::navigation_rule_for(built_in(true)).to_json());
  ASSERT_TRUE(dev_rule);
  EXPECT_TRUE(dev_rule->allows(*shellkit::url::Url::parse("http://localhost:3000/dashboard")));
  // Port 3001 differs from the admitted origin in the port alone, which shows that the port
  // survives the trip through JSON.
  EXPECT_FALSE(dev_rule->allows(*shellkit::url::Url::parse("http://localhost:3001/dashboard")));
}

// The built-in rule is the build's: this tree admits the development origin
// exactly when it was configured to (KESTRUNE_DEVELOPMENT_ORIGIN).
TEST(NavigationPolicy, TheBuiltInRuleIsTheBuilds) {
  // Called without a deployment, so the build's own setting decides, unlike in judge(). Comparing
  // with the macro lets the test hold in both kinds of build.
  EXPECT_EQ(offline::navigation_is_allowed(*shellkit::url::Url::parse("http://localhost:3000/dashboard")),
            static_cast<bool>(KESTRUNE_DEVELOPMENT_ORIGIN_ADMITTED));
  // Port 8081 is refused in either build, so no macro is needed here.
  EXPECT_FALSE(offline::navigation_is_allowed(*shellkit::url::Url::parse("http://localhost:8081/")));
}

TEST(OfflineMarker, MadeOnceFromRandomHexEvenUnderConcurrentFirstUse) {
  std::vector<std::thread> threads;
  // Sized before any thread starts: each thread writes only its own slot and the vector never
  // reallocates, so no lock is needed.
  std::vector<const std::string*> seen(8);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] { seen[i] = &offline::offline_mark(); });
  }
  // Joining makes the threads' writes visible here, so the slots may be read only after this loop.
  for (auto& t : threads) {
    t.join();
  }
  for (const auto* s : seen) {
    // Compares addresses, not text: all callers must get the one string object, even when their
    // first calls overlap.
    EXPECT_EQ(s, seen.front());
  }
  const auto& mark = offline::offline_mark();
  // Full markers are therefore 43 characters long: 11 of prefix and these 32.
  ASSERT_EQ(mark.size(), 32u);
  EXPECT_EQ(mark.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(offline::full_offline_marker(), "qv-offline-" + mark);
}

}  // namespace
