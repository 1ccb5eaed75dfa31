// A release's access rules in the running shell (this tree's navigation
// rule is a development build's, which lets windows go to the development
// origin's port of the loopback hosts): a page there, served by whichever
// local user took the port, gets no page API: no commands and no events, the
// sign-in's among them. Pages of the production origins keep it.

#include <filesystem>

#include "tests/headless/shell_fixture.h"

#include "shellkit/operations/catalog.h"
#include "src/commands.h"
#include "tests/support/minisign_tool.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

class ReleaseAccessTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    const auto text = read_file(std::filesystem::path(KESTRUNE_GENERATED_CAPABILITIES) / "release.json");
    auto release = shellkit::parse_capability(text, kestrune::command_permissions());
    ASSERT_TRUE(release) << release.error();
    start({}, [&](shellkit::Settings& settings) { settings.capability = std::move(*release); });
    ASSERT_EQ(status, 0) << errors.str();
  }

  // The reply to `operation` from the page main shows: "granted" or the refusal.
  std::string call(std::string_view operation, const json& args) {
    const auto reply = driver->call("main", operation, args);
    if (!reply) {
      return "no reply";
    }
    return reply->value("ok", false) ? "granted" : reply->value("error", "");
  }
};

TEST_F(ReleaseAccessTest, PagesOnLoopbackPortsGetRefusals) {
  struct Call {
    std::string_view operation;
    json args;
  };
  const Call calls[] = {
      {"app.name", json::object()},
      {"event.listen", {{"event", "desktop-auth-started"}}},
      {"event.listen", {{"event", "desktop-auth-code"}}},
      {"event.emit", {{"event", "desktop-auth-start"}, {"payload", {{"requestId", "r"}}}}},
      {"desktop_notification_reset", json::object()},
      {"desktop_update_check", json::object()},
  };
  for (const char* page : {"http://localhost:3000/dashboard", "http://127.0.0.1:3000/dashboard"}) {
    load("main", page);  // a development build's navigation rule lets the window go there
    ASSERT_EQ(driver->window("main")->url, page);
    for (const auto& c : calls) {
      EXPECT_EQ(call(c.operation, c.args), "Command " + std::string(c.operation) + " not allowed by ACL")
          << page << " " << c.operation;
    }
  }
  // Other loopback ports are no place for the window at all.
  EXPECT_EQ(driver->user_navigate("main", "http://localhost:8080/dashboard"), shellkit::NavigationVerdict::cancel);
  load("main", "https://kestrune.com/dashboard");
  EXPECT_EQ(call("app.name", json::object()), "granted");
  EXPECT_EQ(call("desktop_notification_reset", json::object()), "granted");
}

}  // namespace
}  // namespace kestrune::testing
