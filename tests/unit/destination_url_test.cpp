// Whether a notification's destination is a safe link, and the inbox path rule.

#include <gtest/gtest.h>

#include "src/notifications/destination_url.h"
#include "src/notifications/reading_inbox.h"

namespace kestrune::notifications {
namespace {

using std::string;

// Only the href varies; the identities are valid and the slug is "acme", so a refusal in the tests
// using this comes from the href or the base.
Destination with_href(string href) { return Destination{"e1", "acc", "w1", "acme", std::move(href)}; }

TEST(DestinationUrl, Hrefs) {
  const auto base = *shellkit::url::Url::parse("https://kestrune.com/dashboard");
  struct Case {
    string href;
    // "*" means accepted without comparing the result, for the link too long to spell out.
    const char* expected;  // nullptr: refused
  };
  // A href must stay below /dashboard/websites/<slug>/ after dot segments are resolved: "./inbox"
  // does, "../other/" does not. Encoded slashes, backslashes and dots are refused in either case
  // of hex digit. Tab and newline have to be caught in the href as given, because URL parsing
  // drops them. The prefix is 25 bytes, so the two long rows are 2048 bytes, the most allowed, and
  // 2049. Literals are split after \x7f and \x85 because the "b" of "box" would otherwise be read
  // as another hex digit.
  const Case cases[] = {
      {"/dashboard/websites/acme/inbox", "https://kestrune.com/dashboard/websites/acme/inbox"},
      {"/dashboard/websites/acme/inbox?c=1#m", "https://kestrune.com/dashboard/websites/acme/inbox?c=1#m"},
      {"/dashboard/websites/acme/", "https://kestrune.com/dashboard/websites/acme/"},
      {"/dashboard/websites/acme", nullptr},  // no trailing slash
      {"/dashboard/websites/acme/a%2fb", nullptr},
      {"/dashboard/websites/acme/a%2Fb", nullptr},
      {"/dashboard/websites/acme/a%5cb", nullptr},
      {"/dashboard/websites/acme/a%5Cb", nullptr},
      {"/dashboard/websites/acme/a%2eb", nullptr},
      {"/dashboard/websites/acme/a%2Eb", nullptr},
      {"/dashboard/websites/acme/a\\b", nullptr},
      {"/dashboard/websites/acme/../other/", nullptr},
      {"/dashboard/websites/acme/%2e%2e/other/", nullptr},
      {"/dashboard/websites/acme/./inbox", "https://kestrune.com/dashboard/websites/acme/inbox"},
      {"/dashboard/websites/acme/in\tbox", nullptr},
      {"/dashboard/websites/acme/in\nbox", nullptr},
      {"/dashboard/websites/acme/in\x7f"
       "box",
       nullptr},
      {"/dashboard/websites/acme/in\xC2\x85"
       "box",
       nullptr},  // U+0085
      {"/dashboard/websites/acme/\xC2\xA0", "https://kestrune.com/dashboard/websites/acme/%C2%A0"},
      {"/dashboard/websites/acme/" + string(2048 - 25, 'a'), "*"},
      {"/dashboard/websites/acme/" + string(2049 - 25, 'a'), nullptr},
      {"/dashboard/websites/acme//evil.example/", "https://kestrune.com/dashboard/websites/acme//evil.example/"},
      {"/DASHBOARD/websites/acme/inbox", nullptr},
      {"https://evil.example/dashboard/websites/acme/", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = destination_url(base, with_href(c.href));
    if (c.expected == nullptr) {
      EXPECT_FALSE(url) << c.href << " -> " << url->href();
    } else {
      // Stops here on a refusal, as the comparison below dereferences the result.
      ASSERT_TRUE(url) << c.href;
      if (string(c.expected) != "*") {
        EXPECT_EQ(url->href(), c.expected);
      }
    }
  }
}

// The href has no origin of its own, so scheme, host and port come from the base, while the base's
// path is dropped. The base must itself be an app page: localhost passes over http, but
// kestrune.com needs https, and another subdomain such as accounts is refused.
TEST(DestinationUrl, OriginAndAppHostOfTheBase) {
  const auto d = with_href("/dashboard/websites/acme/inbox");
  struct Case {
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"http://localhost:3000/dashboard", "http://localhost:3000/dashboard/websites/acme/inbox"},
      {"https://preview.kestrune.com/x", "https://preview.kestrune.com/dashboard/websites/acme/inbox"},
      {"http://kestrune.com/dashboard", nullptr},  // not an app page over http
      {"https://evil.example/dashboard", nullptr},
      {"https://accounts.kestrune.com/login", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = destination_url(*shellkit::url::Url::parse(c.base), d);
    if (c.expected == nullptr) {
      EXPECT_FALSE(url) << c.base;
    } else {
      ASSERT_TRUE(url) << c.base;
      EXPECT_EQ(url->href(), c.expected);
    }
  }
}

// Each refused row spoils one identity and leaves the others valid, so the name says what caused
// the refusal.
TEST(DestinationUrl, Identities) {
  const auto base = *shellkit::url::Url::parse("https://kestrune.com/dashboard");
  struct Case {
    const char* name;
    Destination d;
    bool ok;
  };
  const string slug_href = "/dashboard/websites/acme/";
  // Ids of 512 bytes pass, yet a website of 257 is refused, so the fields have different limits.
  // In the last two rows the href is built from the bad slug, so it agrees with the slug and the
  // slug itself must be what is refused.
  const Case cases[] = {
      {"valid", {"e", "a", "w", "acme", slug_href}, true},
      {"empty id", {"", "a", "w", "acme", slug_href}, false},
      {"id of 512 bytes", {string(512, 'i'), "a", "w", "acme", slug_href}, true},
      {"id of 513 bytes", {string(513, 'i'), "a", "w", "acme", slug_href}, false},
      {"account with a dot", {"e", "a.b", "w", "acme", slug_href}, false},
      {"website of 257 bytes", {"e", "a", string(257, 'w'), "acme", slug_href}, false},
      {"slug with a slash", {"e", "a", "w", "ac/me", "/dashboard/websites/ac/me/"}, false},
      {"empty slug", {"e", "a", "w", "", "/dashboard/websites//"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(destination_url(base, c.d).has_value(), c.ok) << c.name;
  }
}

// The path must be exactly the slug's inbox with at most one trailing slash. It is compared as
// given: case counts, and %2F does not stand for a slash.
TEST(InboxPath, Matches) {
  struct Case {
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"/dashboard/websites/acme/inbox", true},    {"/dashboard/websites/acme/inbox/", true},
      {"/dashboard/websites/acme/inbox/x", false}, {"/dashboard/websites/ACME/inbox", false},
      {"/dashboard/websites/acme/inbox//", false}, {"/dashboard/websites/acme", false},
      {"/dashboard/websites/acme%2Finbox", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inbox_path_matches(c.path, "acme"), c.matches) << c.path;
  }
}

}  // namespace
}  // namespace kestrune::notifications
