// The framework's page-call router on its own, with an application's own
// operation rows and no product code: each row runs where it says, a row's
// scope argument is judged and rewritten by the access check, and a row
// nothing serves is refused as unknown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shellkit/access/capability.h"
#include "shellkit/builder/app_builder.h"
#include "shellkit/headless/headless_backend.h"
#include "shellkit/operations/catalog.h"

namespace {

using nlohmann::json;
using shellkit::Execution;
using shellkit::operation;
using shellkit::PageCall;

// The probe's own serialization of an address: lower case; none for one
// with a space in it.
const shellkit::ScopeArgument target{"target", [](std::string_view text) -> std::optional<std::string> {
                                       // A space gives no serialization at all, and the access
                                       // check then refuses the call, even where the address would
                                       // fit the allowed pattern.
                                       if (text.find(' ') != std::string_view::npos) {
                                         return std::nullopt;
                                       }
                                       std::string lowered(text);
                                       // The unsigned char parameter keeps bytes above 127 from
                                       // reaching std::tolower as negative values, which is
                                       // undefined behaviour.
                                       std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
                                         return static_cast<char>(std::tolower(c));
                                       });
                                       return lowered;
                                     }};

// Answers true on the UI thread and false on a pool's thread, so one handler serves the three rows
// that differ only in where they run.
const auto where = [](const PageCall& c) { c.responder().resolve(c.app.on_ui_thread()); };

// probe.open sends back the argument it was handed, so its reply shows the text after the access
// check rewrote it. probe.later has no handler, yet it belongs to probe:default like the others.
const shellkit::Operation probe_operations[] = {
    operation("probe.on_ui_thread", "probe:default", where),
    operation("probe.on_async_runtime", "probe:default", where).runs_on(Execution::async_runtime),
    operation("probe.on_blocking_pool", "probe:default", where).runs_on(Execution::blocking_pool),
    operation("probe.open", "probe:default", [](const PageCall& c) { c.responder().resolve(c.args().at("target")); })
        .scoped_by(target),
    shellkit::unserved("probe.later", "probe:default"),
};

// The window is granted by its label and the page by its remote origin. The url entry then limits
// the scoped row to addresses under example.org, spelled in lower case as `target` spells them.
constexpr std::string_view capability = R"({
  "identifier": "probe",
  "windows": ["main"],
  "remote": ["https://example.org"],
  "permissions": [{"identifier": "probe:default", "allow": [{"url": "https://example.org/*"}]}]
})";

class PageOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capability can name probe:default because the permissions it is parsed against are
    // gathered from the rows themselves.
    const std::span<const shellkit::Operation> tables[] = {probe_operations};
    auto rules = shellkit::parse_capability(capability, shellkit::operations::permissions_of(tables));
    ASSERT_TRUE(rules) << rules.error();
    shellkit::Settings settings;
    settings.product_name = "Probe";
    settings.identifier = "org.example.Probe";
    settings.version = "1.0.0";
    // The process id and the test's name together keep apart the folders of tests that run at the
    // same time.
    m_config_root =
        std::filesystem::temp_directory_path() / ("page-operations-test-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    settings.config_root = m_config_root;
    settings.capability = std::move(*rules);
    // The pools on threads of their own: what this shows is which thread
    // runs a row.
    auto owned =
        std::make_unique<shellkit::headless::HeadlessBackend>(shellkit::headless::HeadlessBackend::Workers::threads);
    // Both raw pointers are taken before the move into build(), which leaves `owned` empty.
    backend = owned.get();
    driver = &owned->driver();
    auto built = shellkit::AppBuilder().operations(probe_operations).build(std::move(settings), std::move(owned));
    ASSERT_TRUE(built) << built.error();
    app = *built;
    ASSERT_EQ(app->run({}), 0);
    shellkit::WindowSpec blueprint;
    blueprint.label = "main";
    blueprint.url = "https://example.org/";
    ASSERT_TRUE(app->create_window(blueprint, {}));
    // The load is reported by hand, started before finished, and drained, so the page is in place
    // before a test calls from it.
    ASSERT_EQ(driver->user_navigate("main", "https://example.org/"), shellkit::NavigationVerdict::allow);
    driver->report_load("main", shellkit::PageLoadPhase::started);
    driver->report_load("main", shellkit::PageLoadPhase::finished);
    backend->drain();
  }

  void TearDown() override {
    // The application is let go before the folder it was configured with is removed.
    app.reset();
    std::filesystem::remove_all(m_config_root);
  }

  // The replies of calls made together, once every task has ended.
  std::vector<json> replies(const std::vector<std::pair<std::string, json>>& calls) {
    // The ids keep the order of the calls, so the results line up with them in whatever order the
    // pool tasks finish.
    std::vector<std::uint64_t> ids;
    for (const auto& [name, args] : calls) {
      ids.push_back(driver->invoke("main", name, args));
    }
    // The first drain runs what the calls left on the loop, the second what the pool tasks posted
    // back to it. The pools stay shut down afterwards, so a test puts all its calls into one
    // batch.
    backend->drain();
    app->async_runtime().shutdown();  // waits for the tasks
    app->blocking_pool().shutdown();
    backend->drain();
    std::vector<json> out;
    for (const auto id : ids) {
      auto reply = driver->reply("main", id);
      // A call without a reply gives null instead of being skipped, so the entries after it keep
      // their index.
      out.push_back(reply ? *reply : json());
    }
    return out;
  }

  // Neither pointer owns anything: both are set in SetUp and must not be used once TearDown has
  // let the application go.
  shellkit::headless::HeadlessBackend* backend = nullptr;
  shellkit::headless::HeadlessDriver* driver = nullptr;
  shellkit::AppHandle app;

 private:
  std::filesystem::path m_config_root;
};

TEST_F(PageOperationsTest, EachRowRunsWhereItSays) {
  const auto got = replies({{"probe.on_ui_thread", json::object()},
                            {"probe.on_async_runtime", json::object()},
                            {"probe.on_blocking_pool", json::object()}});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]["value"], true) << got[0].dump();
  // The test's own thread drives the loop, so a row that really ran in a pool has to answer false.
  EXPECT_EQ(got[1]["value"], false) << got[1].dump();
  EXPECT_EQ(got[2]["value"], false) << got[2].dump();
}

TEST_F(PageOperationsTest, TheScopeArgumentIsJudgedAndHandedOnInTheRowsOwnSerialization) {
  struct Case {
    json target;
    json value;         // the handler's answer, or null
    const char* error;  // the refusal, or nullptr
  };
  // The first address is lowered, then fits the pattern, and the handler echoes the lowered form.
  // The third would fit too, but its space leaves it without a serialization; the refusal quotes
  // the text as the page sent it. A number fails as a wrong type, while null counts as a missing
  // key.
  const Case cases[] = {
      {"HTTPS://Example.org/A", "https://example.org/a", nullptr},
      {"https://other.example/", nullptr, "Not allowed to open url https://other.example/"},
      {"https://example.org/a b", nullptr, "Not allowed to open url https://example.org/a b"},
      {7, nullptr, "invalid args `target` for command `probe.open`: invalid value: integer `7`, expected a string"},
      {nullptr, nullptr, "invalid args `target` for command `probe.open`: missing required key target"},
  };
  std::vector<std::pair<std::string, json>> calls;
  for (const auto& c : cases) {
    calls.emplace_back("probe.open", json{{"target", c.target}});
  }
  const auto got = replies(calls);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].error == nullptr) {
      EXPECT_EQ(got[i]["value"], cases[i].value) << got[i].dump();
    } else {
      EXPECT_EQ(got[i]["error"], cases[i].error) << got[i].dump();
    }
  }
}

TEST_F(PageOperationsTest, UnservedAndUngrantedNames) {
  const auto got = replies({{"probe.later", json::object()}, {"probe.nothing", json::object()}});
  // probe.later is granted, so it passes the access check and fails only for want of a handler.
  // probe.nothing is in no row and no permission, so the access check refuses it first.
  EXPECT_EQ(got[0]["error"], "command probe.later not found");
  EXPECT_EQ(got[1]["error"], "Command probe.nothing not allowed by ACL");
}

}  // namespace
