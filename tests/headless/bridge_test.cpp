// The page bridge: refusals, unknown commands, argument envelopes and the
// event bus's delivery rule.

#include "tests/headless/shell_fixture.h"

#include "shellkit/app/page_calls.h"
#include "src/offline/page.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

// Starts the shell and stops at once if that failed: a fatal failure in SetUp keeps the test's
// body from running against a shell that is not there.
class BridgeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    ASSERT_EQ(status, 0);
  }
};

// A call must pass on both the window's label and the address of the page it shows. The label
// "other" is refused even on the dashboard's address, and main is refused while it shows another
// host or the offline page.
TEST_F(BridgeTest, RefusedByWindowLabelAndPageOrigin) {
  // A window labelled otherwise: made directly through the framework.
  shellkit::WindowSpec blueprint;
  blueprint.label = "other";
  blueprint.url = "https://kestrune.com/dashboard";
  ASSERT_TRUE(app->create_window(blueprint, {}));
  EXPECT_EQ(error(driver->call("other", "desktop_notification_send", {{"notification", json::object()}})),
            "Command desktop_notification_send not allowed by ACL");
  EXPECT_EQ(error(driver->call("other", "os.platform", json::object())), "Command os.platform not allowed by ACL");

  load("main", "https://accounts.kestrune.com/signin");
  EXPECT_EQ(error(driver->call("main", "os.platform", json::object())), "Command os.platform not allowed by ACL");

  const auto offline_page = offline::offline_page_url(UiLanguage::en, "https://kestrune.com/dashboard");
  load("main", offline_page);
  EXPECT_EQ(error(driver->call("main", "app.version", json::object())), "Command app.version not allowed by ACL");

  load("main", "https://kestrune.com/dashboard");
  // The same window is admitted again once it shows the dashboard, so the decision follows the
  // current page and is not kept from earlier refusals.
  EXPECT_EQ(ok(driver->call("main", "os.platform", json::object())), "linux");
  // An argument the command does not know is ignored, not refused.
  EXPECT_EQ(ok(driver->call("main", "app.version", {{"unrelated", 1}})), "0.2.2");
}

// Whatever an operation's handler does, wherever it runs, its page gets
// exactly one answer.
using Handler = std::function<void(const shellkit::PageCall&)>;
// One row per combination of what a handler does and where it runs.
struct BodyCase {
  // Becomes part of the test's name, so it may hold just letters, digits and underscores.
  const char* name;
  shellkit::Execution execution;
  Handler body;
  const char* error;  // the rejection the page gets; nullptr: resolved with 1
};

// Adds the parameter through WithParamInterface because BridgeTest already brings the test base
// class, which TestWithParam would add a second time.
class CommandAnswerTest : public BridgeTest, public ::testing::WithParamInterface<BodyCase> {};

// Hands a row made here straight to dispatch, so the handler under test takes the place of the
// command's real one.
TEST_P(CommandAnswerTest, EveryAdmittedCallIsAnsweredOnce) {
  const auto& c = GetParam();
  const auto row =
      shellkit::operation("desktop_update_check", "allow-desktop-update-check", c.body).runs_on(c.execution);
  const auto window = *app->get_window("main");
  {
    // The block ends the test's own call and responder before the loop is drained. A queued
    // handler is then what decides whether the call gets an answer.
    shellkit::Invocation call{"desktop_update_check", json::object(), window,
                              shellkit::Responder(app, window.id(), 77)};
    shellkit::dispatch(*app, *backend, row, call, "");
  }
  backend->drain();  // runs an asynchronous body, queued on the loop
  std::vector<json> replies;
  for (const auto& envelope : driver->window("main")->delivered) {
    // Other envelopes may have been delivered too, and they need not have these keys; the defaults
    // keep value() from throwing and do not match.
    if (envelope.value("kind", "") == "reply" && envelope.value("id", 0) == 77) {
      replies.push_back(envelope);
    }
  }
  // Checks the count before the content: none would leave the page waiting and two would answer it
  // twice.
  ASSERT_EQ(replies.size(), 1u);
  if (c.error == nullptr) {
    EXPECT_EQ(replies[0]["value"], 1);
  } else {
    EXPECT_EQ(replies[0]["error"], c.error);
  }
}

// The first answer counts: the page gets 1, while the second value and the late rejection have no
// effect.
const auto resolve_twice = [](const shellkit::PageCall& call) {
  call.responder().resolve(1);
  call.responder().resolve(2);
  call.reject("late");
};
// Returns without answering. The page still gets a rejection, so its call does not stay open.
const auto drop = [](const shellkit::PageCall&) {};
// An int is no std::exception and has no message, so the page gets a general text with the
// command's name; a runtime_error's own text is passed on as it is.
const auto throw_int = [](const shellkit::PageCall&) { throw 42; };
const auto throw_error = [](const shellkit::PageCall&) { throw std::runtime_error("broken"); };

using shellkit::Execution;
// Runs the handlers on the different executions, because an exception or a lost call must be
// caught on each path separately.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CommandAnswerTest,
    ::testing::Values(
        BodyCase{"sync_answers_twice", Execution::ui_thread, resolve_twice, nullptr},
        BodyCase{"async_answers_twice", Execution::async_runtime, resolve_twice, nullptr},
        BodyCase{"sync_drops", Execution::ui_thread, drop, "command ended without an answer"},
        BodyCase{"async_drops", Execution::async_runtime, drop, "command ended without an answer"},
        BodyCase{"blocking_drops", Execution::blocking_pool, drop, "command ended without an answer"},
        BodyCase{"sync_throws_int", Execution::ui_thread, throw_int, "command desktop_update_check failed"},
        BodyCase{"async_throws_int", Execution::async_runtime, throw_int, "command desktop_update_check failed"},
        BodyCase{"async_throws_error", Execution::async_runtime, throw_error, "broken"},
        BodyCase{"blocking_throws_error", Execution::blocking_pool, throw_error, "broken"}),
    [](const auto& test) { return std::string(test.param.name); });

// On real worker threads: what this shows is which thread runs a body.
class BridgeOnWorkerThreadsTest : public BridgeTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which starts the shell; afterwards the choice of workers would
    // come too late.
    pool_workers = shellkit::headless::HeadlessBackend::Workers::threads;
    BridgeTest::SetUp();
  }
};

TEST_F(BridgeOnWorkerThreadsTest, DispatchRunsEachOperationWhereItsRowSays) {
  // A default id belongs to no thread, so a body that never ran can be told from one that ran on
  // the wrong thread.
  std::thread::id ui_thread, async_thread, blocking_thread;
  // The handler keeps a reference to one of the three locals above and writes it from another
  // thread. They are read only after the shutdowns have waited for the tasks, so no read meets a
  // write.
  const auto recording = [](std::thread::id& where) {
    return [&where](const shellkit::PageCall& call) {
      where = std::this_thread::get_id();
      call.responder().resolve(1);
    };
  };
  const shellkit::Operation table[] = {
      shellkit::operation("desktop_notification_reset", "allow-desktop-notification-reset", recording(ui_thread)),
      shellkit::operation("desktop_update_check", "allow-desktop-update-check", recording(async_thread))
          .runs_on(Execution::async_runtime),
      shellkit::operation("desktop_update_install", "allow-desktop-update-install", recording(blocking_thread))
          .runs_on(Execution::blocking_pool),
  };
  const auto window = *app->get_window("main");
  // Increased before use, so the three calls have the ids 1001 to 1003, which the loop at the end
  // looks up.
  std::uint64_t call_id = 1000;
  for (const auto& row : table) {
    shellkit::Invocation call{std::string(row.name), json::object(), window,
                              shellkit::Responder(app, window.id(), ++call_id)};
    shellkit::dispatch(*app, *backend, row, call, "");
  }
  // Checked before a drain, so the body of the first row must have run inside dispatch itself.
  EXPECT_EQ(ui_thread, std::this_thread::get_id());
  app->async_runtime().shutdown();  // waits for the tasks
  app->blocking_pool().shutdown();
  // The answers given on the workers reach the page through the loop, so it is drained after both
  // have stopped.
  backend->drain();
  for (const auto where : {async_thread, blocking_thread}) {
    EXPECT_NE(where, std::thread::id());
    EXPECT_NE(where, std::this_thread::get_id());
  }
  EXPECT_NE(async_thread, blocking_thread);
  for (std::uint64_t id = 1001; id <= 1003; ++id) {
    const auto reply = driver->reply("main", id);
    ASSERT_TRUE(reply) << id;
    EXPECT_EQ((*reply)["value"], 1);
  }
}

// The shell's commands refuse arguments in their own wording, through the
// page, whether they run on the UI thread or the async runtime.
TEST_F(BridgeTest, TheShellsCommandsWordRefusedArgumentsAsTheirOwn) {
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // The texts tell a wrong type from a wrong value: -1 is an integer but outside u64, so it is an
  // invalid value, while 3.5 is an invalid type. The two rows with just an epoch are refused for
  // that epoch, not for the missing accountId.
  const Case cases[] = {
      {"desktop_notification_permission", json::object(),
       "invalid args `request` for command `desktop_notification_permission`: missing required key request"},
      {"desktop_notification_permission",
       {{"request", "true"}},
       "invalid args `request` for command `desktop_notification_permission`: invalid type: string \"true\", "
       "expected a boolean"},
      {"desktop_notification_window_state",
       {{"accountId", 7}, {"epoch", 0}},
       "invalid args `accountId` for command `desktop_notification_window_state`: invalid type: integer `7`, "
       "expected a string"},
      {"desktop_notification_window_state",
       {{"epoch", -1}},
       "invalid args `epoch` for command `desktop_notification_window_state`: invalid value: integer `-1`, expected "
       "u64"},
      {"desktop_notification_window_state",
       {{"epoch", 3.5}},
       "invalid args `epoch` for command `desktop_notification_window_state`: invalid type: floating point `3.5`, "
       "expected u64"},
      {"desktop_notification_send",
       {{"notification", json::array()}},
       "invalid args `notification` for command `desktop_notification_send`: invalid type: sequence, expected a map"},
  };
  // The calls are all sent before an answer is read, and the ids tie each reply to its row
  // whatever order they finish in.
  std::vector<std::uint64_t> ids;
  for (const auto& c : cases) {
    ids.push_back(driver->invoke("main", c.command, c.args));
  }
  // Three steps in this order: the drain starts the commands, the shutdown waits for the
  // asynchronous ones, and the second drain delivers their answers.
  backend->drain();
  app->async_runtime().shutdown();  // waits for the asynchronous commands
  backend->drain();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto reply = driver->reply("main", ids[i]);
    ASSERT_TRUE(reply) << cases[i].command;
    EXPECT_EQ((*reply)["error"], cases[i].error) << cases[i].args.dump();
  }
}

TEST_F(BridgeTest, MalformedEnvelopesAreIgnoredOrRejected) {
  // None of these is a complete call: the kind, a usable id or a textual command is missing, or
  // the bytes are not valid JSON, as with the lone FF. They get no reply at all, not even those
  // with an id.
  const char* ignored[] = {"",
                           "null",
                           "[]",
                           "{}",
                           R"({"kind":"invoke"})",
                           R"({"kind":"invoke","id":-1,"cmd":"x"})",
                           R"({"kind":"invoke","id":1,"cmd":5})",
                           R"({"kind":"reply","id":1,"ok":true})",
                           "{\"kind\":\"invoke\",\"id\":1,\"cmd\":\"\xff\"}"};
  for (const char* message : ignored) {
    driver->page_message("main", message);
  }
  // Opens 200,000 arrays and closes none, so a parser that calls itself for each level could run
  // out of stack here.
  driver->page_message("main", std::string(200000, '['));
  backend->drain();
  EXPECT_TRUE(driver->window("main")->delivered.empty());

  // This one has a valid id and command, so the page can be answered; args being an array and not
  // an object is then a rejection and not silence.
  driver->page_message("main", R"({"kind":"invoke","id":7,"cmd":"os.platform","args":[1]})");
  const auto reply = driver->reply("main", 7);
  ASSERT_TRUE(reply);
  EXPECT_FALSE((*reply)["ok"].get<bool>());
}

// Nesting is bounded before anything of a message is built: a deep call is
// answered by its id, and a deep event payload reaches listening pages as
// null, so nothing later walks 100,000 levels of a page's value.
TEST_F(BridgeTest, DeeplyNestedMessagesAreRefused) {
  // nested(2) gives "[[]]".
  const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  driver->page_message("main", R"({"kind":"invoke","id":11,"cmd":"os.platform","args":{"a":)" + nested(100'000) + "}}");
  // The message and its args object are two levels themselves, so 126 arrays make exactly 128,
  // which is admitted, and 127 make 129, which is not.
  driver->page_message("main", R"({"kind":"invoke","id":12,"cmd":"os.platform","args":{"a":)" + nested(126) + "}}");
  driver->page_message("main", R"({"kind":"invoke","id":13,"cmd":"os.platform","args":{"a":)" + nested(127) + "}}");
  backend->drain();
  for (const std::uint64_t id : {11, 13}) {
    const auto refused = driver->reply("main", id);
    ASSERT_TRUE(refused) << id;
    EXPECT_EQ((*refused)["error"], "message nests deeper than 128 levels") << id;
  }
  const auto admitted = driver->reply("main", 12);
  ASSERT_TRUE(admitted);
  EXPECT_TRUE((*admitted)["ok"].get<bool>());

  driver->page_listen("main", "deep");
  backend->drain();
  // The event is still delivered, with null in place of its payload, while the one with 100 levels
  // arrives unchanged.
  driver->page_emit("main", "deep", nested(1'000'000));
  driver->page_emit("main", "deep", nested(100));
  backend->drain();
  const auto events = driver->page_events("main", "deep");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0]["payload"].is_null());
  EXPECT_EQ(events[1]["payload"].dump(), nested(100));
}

// A broadcast reaches every listener of the name. An event sent to one window reaches that
// window's listeners and those of listen_any, but not another window's.
TEST_F(BridgeTest, WindowScopedListenersGetTheirOwnAndBroadcastEvents) {
  ASSERT_TRUE(open_site());
  std::vector<std::string> main_seen, any_seen;
  app->get_window("main")->listen("ping", [&](std::string_view p) { main_seen.emplace_back(p); });
  app->listen_any("ping", [&](std::string_view p) { any_seen.emplace_back(p); });

  driver->page_emit("torn-b", "ping", R"({"to":"all"})");
  driver->page_emit_to("torn-b", "main", "ping", "1");
  driver->page_emit_to("main", "torn-b", "ping", "2");
  backend->drain();
  // The missing "2" was addressed to torn-b; listen_any saw it nevertheless.
  EXPECT_EQ(main_seen, (std::vector<std::string>{R"({"to":"all"})", "1"}));
  EXPECT_EQ(any_seen, (std::vector<std::string>{R"({"to":"all"})", "1", "2"}));

  // Pages receive events only for names they listen to, and only their own.
  driver->page_listen("torn-b", "news");
  backend->drain();
  // Of these three events one fits torn-b's page: the first is addressed to main and the third has
  // a name it does not listen to. Main's page listens to nothing and gets none.
  app->emit_to("main", "news", 1);
  app->emit("news", json{{"n", 2}});
  app->emit("other", 3);
  backend->drain();
  const auto events = driver->page_events("torn-b");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"], (json{{"n", 2}}));
  EXPECT_TRUE(driver->page_events("main").empty());

  // A new document starts with no listeners.
  driver->report_load("torn-b", shellkit::PageLoadPhase::started);
  // The event is sent after the load started, so the count staying at 1 shows that the old
  // registration is gone.
  app->emit("news", 4);
  backend->drain();
  EXPECT_EQ(driver->page_events("torn-b").size(), 1u);
}

TEST_F(BridgeTest, EventNamesAndPayloadTypesAreChecked) {
  // The payload is valid here, so the space in the name is the sole reason for the refusal.
  EXPECT_EQ(error(driver->call("main", "event.emit", {{"event", "bad name"}, {"payload", "1"}})),
            "invalid event name: bad name");
  // The payload must be text holding JSON: "1" passes where the number 1 does not. The default of
  // true makes a reply without "ok" fail the check.
  EXPECT_FALSE(driver->call("main", "event.emit", {{"event", "x"}, {"payload", 1}})->value("ok", true));
  EXPECT_FALSE(driver->call("main", "event.listen", json::object())->value("ok", true));
}

TEST_F(BridgeTest, SystemOpenHandsOverOnlyWebUrlsInOurSerialization) {
  // Opening needs a recent input by the user; without it the calls below would be refused for that
  // reason and not for their address.
  driver->user_input("main");
  EXPECT_EQ(ok(driver->call("main", "opener.open_url", {{"url", "https://Example.org/a b"}})), nullptr);
  EXPECT_EQ(error(driver->call("main", "opener.open_url", {{"url", "mailto:a@b.c"}})),
            "Not allowed to open url mailto:a@b.c");
  EXPECT_EQ(error(driver->call("main", "opener.open_url", {{"url", "not a url"}})),
            "Not allowed to open url not a url");
  // What is handed over is the parsed address written out again: the host in lower case and the
  // space as %20. The refusals above quote the page's text unchanged. The whole list is compared,
  // so nothing refused got through.
  EXPECT_EQ(driver->opened_externally(), std::vector<std::string>{"https://example.org/a%20b"});
}

// What a page hands the desktop follows the user: a click or key press in
// its window within the last second, and five a second at most; a menu item
// the shell forwards to the page is the user's choice too.
TEST_F(BridgeTest, SystemOpenFollowsTheUser) {
  const std::string needs_gesture =
      "opening an address needs a click or key press of the user's in the window within the last second";
  const auto open = [&](const std::string& url) { return driver->call("main", "opener.open_url", {{"url", url}}); };
  EXPECT_EQ(error(open("https://example.org/no-click")), needs_gesture);
  ASSERT_TRUE(open_site("torn-b"));
  driver->user_input("torn-b");  // in another window
  EXPECT_EQ(error(open("https://example.org/other-window")), needs_gesture);
  EXPECT_TRUE(driver->opened_externally().empty());

  driver->user_input("main");
  // The clock is the test's own, so the limit can be met exactly: 1000 ms after the input still
  // counts, and 1001 ms does not.
  backend->advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(ok(open("https://example.org/within")), nullptr);
  backend->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(error(open("https://example.org/late")), needs_gesture);

  // Moves past the second in which the earlier opening counts, so the five below start from a full
  // allowance.
  backend->advance(std::chrono::seconds(2));
  driver->user_input("main");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ok(open("https://example.org/" + std::to_string(i))), nullptr) << i;
  }
  // The input is still fresh at this point, so the message names the rate and not the missing
  // click.
  EXPECT_EQ(error(open("https://example.org/sixth")), "a window opens at most 5 addresses a second");
  // One from the timing checks and five from the loop; refused addresses add nothing.
  EXPECT_EQ(driver->opened_externally().size(), 6u);

  driver->user_close("torn-b");
  // Lets both the last input and the five openings grow too old, so the menu choice alone can
  // admit the next call.
  backend->advance(std::chrono::seconds(2));
  driver->choose_menu_item("open-in-browser");
  EXPECT_EQ(ok(open("https://example.org/from-the-menu")), nullptr);
  EXPECT_EQ(driver->opened_externally().back(), "https://example.org/from-the-menu");
}

// Being its own window is not enough: the page may minimize it and ask for its state and size, but
// hiding it has no grant.
TEST_F(BridgeTest, PageMayActOnItsWindowOnlyWithinItsGrants) {
  EXPECT_EQ(ok(driver->call("main", "window.minimize", json::object())), nullptr);
  EXPECT_TRUE(driver->window("main")->minimized);
  EXPECT_EQ(ok(driver->call("main", "window.is_minimized", json::object())), true);
  EXPECT_EQ(ok(driver->call("main", "window.inner_size", json::object())), (json{{"width", 1200}, {"height", 820}}));
  EXPECT_EQ(error(driver->call("main", "window.hide", json::object())), "Command window.hide not allowed by ACL");
  // The refusal came before the operation took effect, so the window is still shown.
  EXPECT_TRUE(driver->window("main")->visible);
}

}  // namespace
}  // namespace kestrune::testing
