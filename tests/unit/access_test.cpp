// The compiled-in access rules and the check every page call passes.

#include <gtest/gtest.h>

#include "shellkit/access/access.h"
#include "shellkit/operations/catalog.h"
#include "src/commands.h"
#include "src/settings.h"

namespace {

using shellkit::url::Url;

// The rules are built at the first call and shared by the tests after that. The reference is
// const, so a test that needs different rules takes a copy, as
// LocalPagesAreOnTheApplicationsOwnScheme does.
const shellkit::Capability& capability() {
  static const auto rules = shellkit::access_rules(kestrune::make_settings().value());
  return rules;
}

// Folds the verdict into one string, "allowed" or the error text, so a case can compare the exact
// refusal and not just that there was one. The document always counts as current here; the
// superseded standing has its own test.
std::string check(std::string_view op, std::string_view label, std::string_view page,
                  std::optional<std::string_view> open_url = std::nullopt) {
  // A page that does not parse goes on to the check as a null url instead of ending the test, so
  // bad page text can stand in a table like any other case.
  const auto url = Url::parse(page);
  auto verdict = shellkit::check_access(
      capability(), {op, label, url ? &*url : nullptr, open_url, shellkit::DocumentStanding::current});
  return verdict ? "allowed" : verdict.error();
}

// The sizes catch what the named checks cannot: a new operation that slips into the grant changes
// the total of 111. The terms follow the groups, so granting one more operation means raising the
// term of its group.
TEST(Capability, CompiledInRulesParseAndGrantEveryGroup) {
  const auto& cap = capability();
  EXPECT_EQ(cap.identifier, "default");
  EXPECT_EQ(cap.windows, (std::vector<std::string>{"main", "torn-*"}));
  EXPECT_TRUE(cap.local);
  // The table in WindowsOriginsAndOperations admits pages from four remote origins: kestrune.com,
  // its www and preview hosts, and localhost on port 3000. Another entry here calls for cases
  // there too.
  ASSERT_EQ(cap.remote.size(), 4u);
  // 6 commands, 8 app, 4 event, 27 + 7 window, 4 web view, 22 menu, 12 tray,
  // 5 image, 8 path, 1 each for resources, os, deep link, overlay, system-open,
  // 3 window state.
  EXPECT_EQ(cap.granted.size(), 6u + 8 + 4 + 27 + 7 + 4 + 22 + 12 + 5 + 8 + 1 + 1 + 1 + 1 + 3 + 1);
  EXPECT_EQ(cap.open_scope.size(), 7u);
  // These are checked by name because the total alone would still match if one of them replaced a
  // granted operation.
  for (const auto* denied :
       {"window.set_size", "window.set_position", "window.hide", "window.show", "window.set_title"}) {
    EXPECT_FALSE(cap.granted.contains(denied)) << denied;
  }
}

// Each text has its own reason to be refused: an array instead of an object, a permission nobody
// declares, a remote entry with a path after its origin, and a missing identifier. The rest of
// each object is kept plain so that nothing else explains the refusal.
TEST(Capability, MalformedFilesAreRefused) {
  EXPECT_FALSE(shellkit::parse_capability("[]"));
  EXPECT_FALSE(shellkit::parse_capability(R"({"identifier":"x","windows":["main"],"permissions":["nope:x"]})"));
  EXPECT_FALSE(shellkit::parse_capability(
      R"({"identifier":"x","windows":["main"],"remote":["https://a.example/path"],"permissions":[]})"));
  EXPECT_FALSE(shellkit::parse_capability(R"({"windows":["main"],"permissions":[]})"));
}

// The allow entry stands before the deny entry for the same operation, and the deny still takes it
// out. The install permission shows that a deny removes only its own operation.
TEST(Capability, DenyWinsOverAllow) {
  // The shell's permissions have to be passed along: without them these identifiers are unknown
  // and the whole text is refused.
  const auto cap = shellkit::parse_capability(
      R"({"identifier":"x","windows":["main"],"permissions":["allow-desktop-update-check","deny-desktop-update-check",
          "allow-desktop-update-install"]})",
      kestrune::command_permissions());
  ASSERT_TRUE(cap);
  EXPECT_FALSE(cap->granted.contains("desktop_update_check"));
  EXPECT_TRUE(cap->granted.contains("desktop_update_install"));
}

// Labels match whole and by case: "torn-*" takes "torn-" with nothing after it, but not "xtorn-a",
// and "Main" is not "main". For remote pages scheme, host and port decide while path, query and
// fragment do not. An explicit :443 on https equals no port, whereas :8443 is refused.
TEST(AccessCheck, WindowsOriginsAndOperations) {
  // Kept in a named string because the table's views point into it; it has to outlive the loop
  // below.
  const std::string prod = "https://kestrune.com/dashboard?tab=1#x";
  struct Case {
    std::string_view op, label, page, expected;
  };
  const Case cases[] = {
      {"desktop_notification_send", "main", prod, "allowed"},
      {"desktop_notification_send", "torn-abc", prod, "allowed"},
      {"desktop_notification_send", "torn-", prod, "allowed"},
      {"desktop_notification_send", "Main", prod, "Command desktop_notification_send not allowed by ACL"},
      {"desktop_notification_send", "other", prod, "Command desktop_notification_send not allowed by ACL"},
      {"desktop_notification_send", "xtorn-a", prod, "Command desktop_notification_send not allowed by ACL"},
      {"window.minimize", "main", "https://www.kestrune.com/", "allowed"},
      {"window.minimize", "main", "https://preview.kestrune.com/a/b", "allowed"},
      {"window.minimize", "main", "http://localhost:3000/dashboard", "allowed"},
      {"window.minimize", "main", "http://localhost:3001/dashboard", "Command window.minimize not allowed by ACL"},
      {"window.minimize", "main", "http://kestrune.com/", "Command window.minimize not allowed by ACL"},
      {"window.minimize", "main", "https://kestrune.com:8443/", "Command window.minimize not allowed by ACL"},
      {"window.minimize", "main", "https://kestrune.com:443/x", "allowed"},
      {"window.minimize", "main", "https://evil.kestrune.com/", "Command window.minimize not allowed by ACL"},
      {"window.minimize", "main", "https://accounts.kestrune.com/login", "Command window.minimize not allowed by ACL"},
      {"window.minimize", "main", "data:text/html,qv-offline-0", "Command window.minimize not allowed by ACL"},
      {"window.minimize", "main", "about:blank", "Command window.minimize not allowed by ACL"},
      {"window.minimize", "main", "kestrune://localhost/index.html", "allowed"},
      {"window.minimize", "main", "", "Command window.minimize not allowed by ACL"},
      // Granted: minimize, close, focus, drag, maximize. Never: resize, move, hide, show, retitle.
      {"window.close", "main", prod, "allowed"},
      {"window.set_focus", "main", prod, "allowed"},
      {"window.start_dragging", "main", prod, "allowed"},
      {"window.toggle_maximize", "main", prod, "allowed"},
      {"window.internal_toggle_maximize", "main", prod, "allowed"},
      {"window.set_size", "main", prod, "Command window.set_size not allowed by ACL"},
      {"window.set_position", "main", prod, "Command window.set_position not allowed by ACL"},
      {"window.hide", "main", prod, "Command window.hide not allowed by ACL"},
      {"window.show", "main", prod, "Command window.show not allowed by ACL"},
      {"window.set_title", "main", prod, "Command window.set_title not allowed by ACL"},
      {"no_such_command", "main", prod, "Command no_such_command not allowed by ACL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check(c.op, c.label, c.page), c.expected) << c.op << " " << c.label << " " << c.page;
  }
}

// Two refusals with different texts: a page that may call the operation but names a target outside
// the scope gets the text with the url, while a window that may not call it gets the operation's
// text, even for a target in scope.
TEST(AccessCheck, OpenScopeAdmitsWebUrlsOnly) {
  const std::string prod = "https://kestrune.com/dashboard";
  EXPECT_EQ(check("opener.open_url", "main", prod, "https://example.org/x"), "allowed");
  EXPECT_EQ(check("opener.open_url", "main", prod, "http://example.org/"), "allowed");
  EXPECT_EQ(check("opener.open_url", "main", prod, "mailto:a@b.c"), "Not allowed to open url mailto:a@b.c");
  EXPECT_EQ(check("opener.open_url", "main", prod, "tel:+4712345678"), "Not allowed to open url tel:+4712345678");
  EXPECT_EQ(check("opener.open_url", "main", prod, "file:///etc/passwd"), "Not allowed to open url file:///etc/passwd");
  // The window and context come first: a foreign page is refused the operation itself.
  EXPECT_EQ(check("opener.open_url", "other", prod, "https://example.org/"),
            "Command opener.open_url not allowed by ACL");
}

// Each operation is asked twice with only the standing changed, so the refusal can come from
// nothing else.
TEST(AccessCheck, ADocumentThatIsNoLongerCurrentIsRefusedEverything) {
  const auto page = Url::parse("https://kestrune.com/dashboard");
  ASSERT_TRUE(page);
  for (const std::string_view op : {"app.name", "event.listen", "opener.open_url", "desktop_notification_send"}) {
    // The opener needs a target within the open scope, or its first, current check would fail as
    // well.
    const std::optional<std::string_view> open_url =
        op == "opener.open_url" ? std::optional<std::string_view>("https://example.org/") : std::nullopt;
    const auto current =
        shellkit::check_access(capability(), {op, "main", &*page, open_url, shellkit::DocumentStanding::current});
    EXPECT_TRUE(current) << op;
    const auto superseded =
        shellkit::check_access(capability(), {op, "main", &*page, open_url, shellkit::DocumentStanding::superseded});
    ASSERT_FALSE(superseded) << op;
    // The opener too is refused with the operation's text, not the one about its url.
    EXPECT_EQ(superseded.error(), "Command " + std::string(op) + " not allowed by ACL");
  }
}

TEST(Operations, EveryGrantedOperationIsKnownOnce) {
  // The framework's and the shell's own, together: no operation stands under two permissions.
  std::set<std::string_view> seen;
  // One set spans both lists, so an operation declared by the framework and again by the shell is
  // caught as well as a repeat within one list.
  for (const auto list : {shellkit::operations::known_permissions(), kestrune::command_permissions()}) {
    for (const auto& permission : list) {
      // A deny entry may name the same operation as its allow entry, as the pair for
      // desktop_update_check does, and would count as a repeat.
      if (permission.identifier.starts_with("deny-")) {
        continue;
      }
      for (const auto op : permission.operations) {
        EXPECT_TRUE(seen.insert(op).second) << op;
      }
    }
  }
}

// The same identifier parses in DenyWinsOverAllow, where the shell's permissions are handed in.
TEST(Capability, TheShellsCommandsAreUnknownToTheFrameworkAlone) {
  EXPECT_FALSE(shellkit::parse_capability(
      R"({"identifier":"x","windows":["main"],"permissions":["allow-desktop-update-check"]})"));
}

// Local pages are those of the application's own scheme at localhost, and
// none when the application has no local scheme.
TEST(AccessCheck, LocalPagesAreOnTheApplicationsOwnScheme) {
  struct Case {
    std::string_view local_scheme, page;
    bool admitted;
  };
  const Case cases[] = {
      {"kestrune", "kestrune://localhost/index.html", true},  {"kestrune", "kestrune://localhost/", true},
      {"kestrune", "kestrune://elsewhere/index.html", false}, {"kestrune", "lantern://localhost/index.html", false},
      {"lantern", "lantern://localhost/index.html", true},    {"lantern", "kestrune://localhost/index.html", false},
      {"", "kestrune://localhost/index.html", false},         {"", "lantern://localhost/index.html", false},
  };
  for (const auto& c : cases) {
    // A copy, since the shared rules must stay as compiled for the other tests. Its remote origins
    // remain in place, so the refused cases also show that none of those lets the page in.
    shellkit::Capability cap = capability();
    cap.local_scheme = c.local_scheme;
    const auto page = Url::parse(c.page);
    ASSERT_TRUE(page) << c.page;
    EXPECT_EQ(shellkit::page_is_admitted(cap, "main", *page), c.admitted) << c.local_scheme << " " << c.page;
  }
}

}  // namespace
