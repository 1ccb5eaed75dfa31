// Sending notifications through the whole shell, to the headless backend's
// model of the desktop's notification server: payload rules, de-duplication of event
// keys, suppression while the user reads the inbox, the checks repeated
// while the server is waited for, clicks on what it shows, and many sends at
// once. Virtual time.

#include "tests/headless/shell_fixture.h"

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "src/notifications/send.h"
#include "src/notifications/server.h"
#include "src/notifications/state.h"

namespace kestrune::testing {
namespace {

using namespace std::chrono_literals;
using notifications::NotificationState;
using notifications::State;
using json = nlohmann::json;
using Server = shellkit::headless::HeadlessNotifications;
using shellkit::NotificationFailure;

const std::string inbox = "/dashboard/websites/acme/inbox";

// Starts from a payload the command accepts and lays changes over it, replacing top-level fields
// of the same name. The default id is the first event id, because an id outside eventIds is
// refused.
json note(std::uint64_t epoch, const std::vector<std::string>& event_ids, const json& changes = json::object()) {
  json n = {{"title", "New message"},
            {"body", "Hello"},
            {"eventIds", event_ids},
            {"epoch", epoch},
            {"id", event_ids.empty() ? std::string("e") : event_ids.front()},
            {"accountId", "acc"},
            {"websiteId", "w1"},
            {"websiteSlug", "acme"},
            {"href", inbox}};
  // A table row that writes {} for its changes yields a JSON null, not an empty object, and
  // update() throws when given a null.
  if (changes.is_object()) {
    n.update(changes);
  }
  return n;
}

// Numbers from zero: ids("held-0-", 50) gives held-0-0 to held-0-49. Prefixes must differ between
// calls whose keys should not meet.
std::vector<std::string> ids(const std::string& prefix, int count) {
  std::vector<std::string> made;
  for (int i = 0; i < count; ++i) {
    made.push_back(prefix + std::to_string(i));
  }
  return made;
}

class NotificationSendTest : public ShellTest {
 protected:
  // The shell on a desktop whose notification server behaves so, main
  // signed in to "acc" on the dashboard.
  void start_signed_in(Server::Behaviour behaviour = {}) {
    start([&](shellkit::headless::HeadlessDriver& b) {
      server = &b.notifications();
      server->set(behaviour);
    });
    ASSERT_EQ(status, 0) << errors.str();
    load("main", "https://kestrune.com/dashboard");
    make_ready("main");
    epoch = sign_in("main", "acc");
  }

  std::uint64_t sign_in(std::string_view label, const std::string& account) {
    const auto reset = driver->call(label, "desktop_notification_reset", json::object());
    const auto value = ok(reset).get<std::uint64_t>();
    ok(driver->call(label, "desktop_notification_window_state", {{"accountId", account}, {"epoch", value}}));
    return value;
  }

  std::uint64_t invoke_send(std::string_view label, const json& notification) {
    return driver->invoke(label, "desktop_notification_send", {{"notification", notification}});
  }

  // Runs the loop (and, with a step, lets up to a minute of virtual time
  // pass) until the call is answered. The command's first half is a task of
  // the application's pool, queued on the loop like its UI half.
  std::optional<json> await(std::string_view label, std::uint64_t call, std::chrono::milliseconds step = 0ms) {
    backend->drain();
    for (auto waited = 0ms; step.count() > 0 && waited < 60s && !driver->reply(label, call); waited += step) {
      backend->advance(step);
    }
    return driver->reply(label, call);
  }

  std::optional<json> send(const json& notification, std::string_view label = "main") {
    return await(label, invoke_send(label, notification), 100ms);
  }

  // Lets the sends under way reach the server (their keys reserved).
  void until_reserved(std::size_t keys) {
    backend->drain();
    ASSERT_EQ(reserved(), keys);
  }

  // A damaged state gives no value, and 999 then takes its place. No test expects that count, so
  // an unreadable state fails the comparison instead of passing for an empty one.
  std::size_t reserved() {
    return app->state<NotificationState>()->with([](const State& s) { return s.reserved.size(); }).value_or(999);
  }
  std::size_t remembered() {
    return app->state<NotificationState>()->with([](const State& s) { return s.remembered.size(); }).value_or(999);
  }

  Server* server = nullptr;
  // The epoch that main's payloads carry. Loading or signing in main again outdates it, after
  // which sends are refused with notification_account until the new value is stored.
  std::uint64_t epoch = 0;
};

TEST_F(NotificationSendTest, PayloadRules) {
  start_signed_in();
  const std::string e_acute = "\xC3\xA9";  // two bytes
  std::string title_256;
  // 128 characters of two bytes each make exactly 256 bytes, the longest title accepted.
  for (int i = 0; i < 128; ++i) {
    title_256 += e_acute;
  }
  struct Case {
    const char* name;
    json changes;
    std::vector<std::string> event_ids;  // empty: one fresh id
    std::string outcome;                 // "sent" or the error
  };
  // The rows just over a limit show that bytes are counted, not characters: title_256 plus "a" is
  // 129 characters but 257 bytes, and 4095 letters plus one two-byte character are 4096 characters
  // but 4097 bytes. Both are refused.
  const Case cases[] = {
      {"title of 256 bytes in two-byte characters", {{"title", title_256}}, {}, "sent"},
      {"title of 257 bytes", {{"title", title_256 + "a"}}, {}, "notification_payload"},
      {"empty title", {{"title", ""}}, {}, "notification_payload"},
      {"body of 4096 bytes", {{"body", std::string(4096, 'b')}}, {}, "sent"},
      {"body of 4097 bytes", {{"body", std::string(4095, 'b') + e_acute}}, {}, "notification_payload"},
      {"empty body", {{"body", ""}}, {}, "sent"},
      {"50 event ids", {}, ids("fifty-", 50), "sent"},
      {"51 event ids", {}, ids("fifty-one-", 51), "notification_payload"},
      {"no event ids", {{"id", "x"}}, {"none"}, "notification_payload"},  // eventIds replaced below
      {"id not among the event ids", {{"id", "elsewhere"}}, {"here"}, "notification_payload"},
      {"event id of 512 bytes", {}, {std::string(512, 'i')}, "sent"},
      {"event id of 513 bytes", {}, {std::string(513, 'i')}, "notification_payload"},
      {"empty event id", {}, {"ok-id", ""}, "notification_payload"},
      {"event id with a tab", {}, {"ok-id2", "a\tb"}, "notification_payload"},
      {"event id with a line break", {}, {"ok-id3", "a\nb"}, "notification_payload"},
      {"event id with U+0085", {}, {"ok-id4", "a\xC2\x85"}, "notification_payload"},
      {"href of another website", {{"href", "/dashboard/websites/other/inbox"}}, {}, "notification_payload"},
      {"invalid account id", {{"accountId", "a.b"}}, {}, "notification_payload"},
  };
  int fresh = 0;
  for (const auto& c : cases) {
    // All rows share one shell, so each needs ids of its own. An id already sent by an earlier row
    // would answer "duplicate" and hide the rule under test.
    auto event_ids = c.event_ids.empty() ? std::vector<std::string>{"fresh-" + std::to_string(++fresh)} : c.event_ids;
    auto n = note(epoch, event_ids, c.changes);
    // In the table an empty list means "make a fresh id", so this row cannot ask for an empty
    // eventIds there and has it emptied here instead.
    if (std::string(c.name) == "no event ids") {
      n["eventIds"] = json::array();
    }
    const auto reply = send(n);
    if (c.outcome == "sent") {
      EXPECT_EQ(ok(reply), "sent") << c.name;
    } else {
      EXPECT_EQ(error(reply), c.outcome) << c.name;
    }
  }
  // Five rows expect "sent": the 256-byte title, the 4096-byte body, the empty body, the 50 ids
  // and the 512-byte id. The equal count shows that no refused payload reached the server.
  EXPECT_EQ(server->sent().size(), 5u);
  EXPECT_EQ(server->sent().front().title, title_256);
  EXPECT_EQ(reserved(), 0u);
}

TEST_F(NotificationSendTest, AWindowNotLookedAtAsksForAttentionUntilItHasFocus) {
  start_signed_in();
  auto* main = driver->window("main");
  driver->user_focus("");  // the user is in another program
  EXPECT_EQ(ok(send(note(epoch, {"a"}))), "sent");
  EXPECT_TRUE(main->attention);
  driver->user_focus("main");
  backend->drain();
  EXPECT_FALSE(main->attention);
  // Looked at (on another page than the inbox): sent, and no mark.
  EXPECT_EQ(ok(send(note(epoch, {"b"}))), "sent");
  EXPECT_FALSE(main->attention);
  // Nothing shown, nothing marked.
  driver->user_focus("");
  EXPECT_EQ(ok(send(note(epoch, {"b"}))), "duplicate");
  EXPECT_FALSE(main->attention);
}

TEST_F(NotificationSendTest, ArgumentsThatCannotBeRead) {
  start_signed_in();
  struct Case {
    json args;
    std::string error_start;
  };
  const Case cases[] = {
      {json::object(), "invalid args `notification` for command `desktop_notification_send`"},
      {{{"notification", note(epoch, {"a"}, {{"epoch", -1}})}}, "invalid args `notification`"},
      {{{"notification", note(epoch, {"a"}, {{"epoch", 1.5}})}}, "invalid args `notification`"},
      {{{"notification", note(epoch, {"a"}, {{"href", 3}})}}, "invalid args `notification`"},
  };
  for (const auto& c : cases) {
    const auto reply = await("main", driver->invoke("main", "desktop_notification_send", c.args));
    EXPECT_TRUE(error(reply).starts_with(c.error_start)) << c.args.dump();
  }
  EXPECT_TRUE(server->sent().empty());
}

TEST_F(NotificationSendTest, DuplicatesPartlyNewAndRepeatedIds) {
  start_signed_in();
  EXPECT_EQ(ok(send(note(epoch, {"a"}))), "sent");
  EXPECT_EQ(ok(send(note(epoch, {"a"}))), "duplicate");
  // Partly new: only the new key is remembered afterwards.
  EXPECT_EQ(ok(send(note(epoch, {"a", "b"}, {{"id", "b"}}))), "sent");
  // A repeated id counts once.
  EXPECT_EQ(ok(send(note(epoch, {"c", "c"}))), "sent");
  // Keys stay in the order they were first remembered. Sending {"a", "b"} after "a" adds only b,
  // and {"c", "c"} adds one entry, so four calls with three deliveries leave three keys.
  const auto keys = app->state<NotificationState>()->with([](const State& s) { return s.remembered.keys(); });
  EXPECT_EQ(*keys, (std::deque<notifications::EventKey>{{"acc", "a"}, {"acc", "b"}, {"acc", "c"}}));
  EXPECT_EQ(server->sent().size(), 3u);
  // Keys are per account.
  epoch = sign_in("main", "other");
  EXPECT_EQ(ok(send(note(epoch, {"a"}, {{"accountId", "other"}}))), "sent");
  EXPECT_EQ(reserved(), 0u);
}

TEST_F(NotificationSendTest, SuppressedWhileTheUserReadsTheInboxThenDuplicate) {
  start_signed_in();
  load("main", "https://kestrune.com" + inbox);
  make_ready("main");
  epoch = sign_in("main", "acc");
  driver->user_focus("main");
  EXPECT_EQ(ok(send(note(epoch, {"s1"}))), "suppressed");
  EXPECT_EQ(ok(send(note(epoch, {"s1"}))), "duplicate");
  EXPECT_TRUE(server->sent().empty());
  EXPECT_TRUE(server->permission_calls().empty());
  // Minimized, the same inbox is not being read.
  driver->user_minimize("main");
  EXPECT_EQ(ok(send(note(epoch, {"s2"}))), "sent");
}

TEST_F(NotificationSendTest, PageThatNoLongerSpeaksForItsWindow) {
  start_signed_in();
  // The account stays "acc" across both sign-ins, so the refusal of this value can only come from
  // the outdated epoch.
  const auto stale = epoch;
  epoch = sign_in("main", "acc");
  EXPECT_EQ(error(send(note(stale, {"x"}))), "notification_account");
  EXPECT_EQ(error(send(note(epoch, {"x"}, {{"accountId", "other"}}))), "notification_account");
  ASSERT_TRUE(open_site());
  load("torn-b", "https://kestrune.com/site");
  make_ready("torn-b");
  // A window whose page reported no account speaks for none.
  EXPECT_EQ(error(send(note(epoch, {"x"}), "torn-b")), "notification_account");
  // The same id is still deliverable after three refusals. Had one of them remembered "x", the
  // answer here would be "duplicate".
  EXPECT_EQ(ok(send(note(epoch, {"x"}))), "sent");
  EXPECT_EQ(reserved(), 0u);
}

TEST_F(NotificationSendTest, ServerAnswersAndKeysFreedOnEveryError) {
  struct Case {
    const char* name;
    Server::Behaviour server;
    std::string outcome;  // "sent" or the error
  };
  const auto with = [](auto change) {
    Server::Behaviour s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"granted and shown", {}, "sent"},
      {"delivery error", with([](auto& s) { s.show = std::unexpected(NotificationFailure::refused); }),
       "notification_delivery"},
      {"delivery time-out", with([](auto& s) { s.show = std::unexpected(NotificationFailure::timed_out); }),
       "notification_delivery_timeout"},
      {"delivery answered too late", with([](auto& s) { s.show_delay = 11s; }), "notification_delivery_timeout"},
      {"permission time-out", with([](auto& s) { s.permission = std::unexpected(NotificationFailure::timed_out); }),
       "notification_permission_timeout"},
      {"permission answered too late", with([](auto& s) { s.permission_delay = 11s; }),
       "notification_permission_timeout"},
      {"permission error", with([](auto& s) { s.permission = std::unexpected(NotificationFailure::refused); }),
       "notification_permission"},
      {"no server", Server::no_server(), "notification_denied"},
      {"denied", with([](auto& s) { s.permission = std::unexpected(NotificationFailure::denied); }),
       "notification_denied"},
      {"late answers", with([](auto& s) { s.permission_delay = s.show_delay = 9s; }), "sent"},
  };
  for (const auto& c : cases) {
    start_signed_in(c.server);
    const auto reply = send(note(epoch, {"k1", "k2"}));
    if (c.outcome == "sent") {
      EXPECT_EQ(ok(reply), "sent") << c.name;
      EXPECT_EQ(remembered(), 2u) << c.name;
    } else {
      EXPECT_EQ(error(reply), c.outcome) << c.name;
      EXPECT_EQ(remembered(), 0u) << c.name;
      // The keys are free again: once the server works, the same request is shown.
      server->set({});
      EXPECT_EQ(ok(send(note(epoch, {"k1", "k2"}))), "sent") << c.name;
    }
    EXPECT_EQ(reserved(), 0u) << c.name;
    EXPECT_EQ(server->permission_calls(), std::vector<bool>(server->permission_calls().size(), false));
    TearDown();
    SetUp();
  }
}

TEST_F(NotificationSendTest, WithoutANotificationServer) {
  start();  // the model's start: a desktop without a notification server
  load("main", "https://kestrune.com/dashboard");
  make_ready("main");
  epoch = sign_in("main", "acc");
  for (const bool request : {false, true}) {
    EXPECT_EQ(ok(await("main", driver->invoke("main", "desktop_notification_permission", {{"request", request}}))),
              "unavailable");
  }
  EXPECT_EQ(error(send(note(epoch, {"a"}))), "notification_denied");
  EXPECT_EQ(reserved(), 0u);
}

// The answer a page gets when its window has no address the shell can read
// (the engine reports none before a load): one answer, no key left reserved.
TEST_F(NotificationSendTest, NoReadableAddress) {
  for (const std::string window_url : {"", "https://[bad"}) {
    SCOPED_TRACE(window_url);
    start_signed_in();
    driver->window("main")->url = window_url;
    EXPECT_EQ(error(await("main", invoke_send("main", note(epoch, {"a"})), 100ms)), "notification_origin");
    EXPECT_EQ(reserved(), 0u);
    EXPECT_EQ(remembered(), 0u);
    TearDown();
    SetUp();
  }
}

// A server that drops a call's answer uncalled (its connection went): the
// page still gets one answer, and the keys are free again.
TEST_F(NotificationSendTest, AServerThatDropsItsAnswer) {
  start_signed_in({.drops_answers = true});
  EXPECT_EQ(error(await("main", invoke_send("main", note(epoch, {"a"})), 100ms)), "notification_task");
  EXPECT_EQ(
      error(await("main", driver->invoke("main", "desktop_notification_permission", {{"request", false}}), 100ms)),
      "notification_task");
  EXPECT_EQ(reserved(), 0u);
  EXPECT_EQ(remembered(), 0u);
  server->set({});
  EXPECT_EQ(ok(send(note(epoch, {"a"}))), "sent");
}

TEST_F(NotificationSendTest, PermissionCommand) {
  start_signed_in({.permission_delay = 3s});
  EXPECT_EQ(ok(await("main", driver->invoke("main", "desktop_notification_permission", {{"request", true}}), 1s)),
            "granted");
  server->set({.permission = std::unexpected(NotificationFailure::timed_out)});
  EXPECT_EQ(error(await("main", driver->invoke("main", "desktop_notification_permission", {{"request", false}}))),
            "notification_permission_timeout");
  EXPECT_TRUE(error(await("main", driver->invoke("main", "desktop_notification_permission", json::object())))
                  .starts_with("invalid args `request` for command `desktop_notification_permission`"));
  EXPECT_EQ(server->permission_calls(), (std::vector<bool>{true, false}));
}

// While the server is asked for the permission, the page may reload, sign
// out, or the user may open the inbox: the checks are made again after it.
TEST_F(NotificationSendTest, ChecksRepeatedAfterThePermissionWait) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::string outcome;
  };
  const Case cases[] = {
      {"nothing changes", [] {}, "sent"},
      {"the page reloads", [this] { load("main", "https://kestrune.com/dashboard"); }, "notification_account"},
      {"the page signs out",
       [this] {
         ok(driver->call("main", "desktop_notification_window_state", {{"accountId", nullptr}, {"epoch", epoch}}));
       },
       "notification_account"},
      {"the user opens the inbox",
       [this] {
         ASSERT_TRUE(open_site("torn-i", "https://kestrune.com" + inbox));
         load("torn-i", "https://kestrune.com" + inbox);
         make_ready("torn-i");
         sign_in("torn-i", "acc");
         driver->user_focus("torn-i");
       },
       "suppressed"},
  };
  for (const auto& c : cases) {
    start_signed_in({.permission_delay = 5s});
    const auto call = invoke_send("main", note(epoch, {"w"}));
    // Until the question is with the server.
    backend->drain();
    ASSERT_FALSE(server->permission_calls().empty()) << c.name;
    ASSERT_EQ(reserved(), 1u) << c.name;
    c.meanwhile();
    const auto reply = await("main", call, 1s);
    if (c.outcome == "notification_account") {
      EXPECT_EQ(error(reply), c.outcome) << c.name;
      EXPECT_EQ(remembered(), 0u) << c.name;
    } else {
      EXPECT_EQ(ok(reply), c.outcome) << c.name;
      EXPECT_EQ(remembered(), 1u) << c.name;
    }
    EXPECT_EQ(server->sent().size(), c.outcome == "sent" ? 1u : 0u) << c.name;
    EXPECT_EQ(reserved(), 0u) << c.name;
    TearDown();
    SetUp();
  }
}

TEST_F(NotificationSendTest, FiveHundredReservedLeaveRoomForTwelve) {
  start_signed_in({.show_delay = 9s});  // under way, within the server's 10 s
  std::vector<std::uint64_t> held;
  for (int batch = 0; batch < 10; ++batch) {
    auto batch_ids = ids("held-" + std::to_string(batch) + "-", 50);
    held.push_back(invoke_send("main", note(epoch, batch_ids)));
  }
  until_reserved(500);
  // Already reserved ids do not count; 13 new ones would make 513.
  auto thirteen = ids("new-", 13);
  thirteen.push_back("held-0-0");
  EXPECT_EQ(error(await("main", invoke_send("main", note(epoch, thirteen)))), "notification_busy");
  EXPECT_EQ(reserved(), 500u);
  const auto twelve = invoke_send("main", note(epoch, ids("new-", 12)));
  until_reserved(512);
  backend->advance(60s);
  // The keys are reserved on a worker a moment before the send reaches the
  // server, whose delay may then start after the advance above: let time pass.
  EXPECT_EQ(ok(await("main", twelve, 1s)), "sent");
  for (const auto call : held) {
    EXPECT_EQ(ok(await("main", call)), "sent");
  }
  EXPECT_EQ(reserved(), 0u);
  EXPECT_EQ(remembered(), 512u);
}

TEST_F(NotificationSendTest, ForgottenAfterTenThousandNewerKeys) {
  start_signed_in();
  EXPECT_EQ(ok(send(note(epoch, {"old"}))), "sent");
  // Writes keys straight into the state through remember(), since 10,000 of them would otherwise
  // take 200 sends of 50 ids.
  const auto push = [&](int count, const std::string& prefix) {
    ASSERT_TRUE(app->state<NotificationState>()->with([&](State& s) {
      for (int i = 0; i < count; ++i) {
        notifications::remember(s, {"acc", prefix + std::to_string(i)});
      }
    }));
  };
  // With "old" this makes exactly 10,000 keys, so nothing has been dropped yet and "old" is still
  // a duplicate. One more key pushes it out. That also shows that answering "duplicate" does not
  // renew a key's place in the order.
  push(9'999, "newer-");
  EXPECT_EQ(ok(send(note(epoch, {"old"}))), "duplicate");
  push(1, "last-");
  EXPECT_EQ(remembered(), 10'000u);
  EXPECT_EQ(ok(send(note(epoch, {"old"}))), "sent");
  EXPECT_EQ(remembered(), 10'000u);
}

TEST_F(NotificationSendTest, DamagedLock) {
  start_signed_in();
  // An exception thrown inside with() reaches the caller and leaves the state damaged for good.
  // Later commands then answer notification_state instead of working on data that may be half
  // changed.
  EXPECT_THROW((void)app->state<NotificationState>()->with([](State&) -> int { throw std::runtime_error("failed"); }),
               std::runtime_error);
  EXPECT_EQ(error(send(note(epoch, {"a"}))), "notification_state");
  EXPECT_TRUE(server->sent().empty());
}

TEST_F(NotificationSendTest, SetUpOnceAndClicksWithTheServersToken) {
  start_signed_in();
  EXPECT_EQ(notifications::setup(app).error(), "notification_setup");
  EXPECT_EQ(ok(send(note(epoch, {"c1"}))), "sent");
  const auto identifier = server->sent().back().identifier;
  EXPECT_EQ(
      identifier,
      R"({"id":"c1","accountId":"acc","websiteId":"w1","websiteSlug":"acme","href":"/dashboard/websites/acme/inbox"})");
  driver->user_close("main");  // hidden
  driver->window("main")->requests_made.clear();
  EXPECT_FALSE(server->click(R"({"id":"c2"})"));  // nothing shown with that identifier
  EXPECT_TRUE(server->click(identifier, "dismiss"));
  backend->drain();
  EXPECT_TRUE(driver->window("main")->requests_made.empty());
  EXPECT_TRUE(server->click(identifier, "default", "token-1"));
  backend->drain();
  EXPECT_EQ(
      driver->window("main")->requests_made,
      (std::vector<std::string>{"unminimize", "show", "focus token=token-1", "navigate https://kestrune.com" + inbox}));
  // The click took the message off the screen.
  EXPECT_TRUE(server->shown().empty());
  EXPECT_FALSE(server->click(identifier));
}

// On a desktop that activates the application for a click, the click comes
// over the bus as the application action, with the target the message
// carried: sealed by the shell, and taken.
TEST_F(NotificationSendTest, TheSentTargetClickedOverTheBusNavigates) {
  start_signed_in();
  EXPECT_EQ(ok(send(note(epoch, {"b1"}))), "sent");
  const auto sent = server->sent().back();
  EXPECT_NE(sent.action_target, sent.identifier);  // sealed
  driver->user_close("main");
  shellkit::ApplicationRequest click;
  click.kind = shellkit::ApplicationRequest::Kind::action;
  click.action = shellkit::notification_click_action;
  click.target = sent.action_target;
  click.activation_token = "token-2";
  ASSERT_TRUE(driver->bus_request(click));
  backend->drain();
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com" + inbox);
  EXPECT_TRUE(driver->window("main")->visible);
  // The bare identifier, unsealed, is nobody's click.
  load("main", "https://kestrune.com/dashboard");
  make_ready("main");
  epoch = sign_in("main", "acc");
  click.target = sent.identifier;
  ASSERT_TRUE(driver->bus_request(click));
  backend->drain();
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com/dashboard");
}

// Once the user reads an inbox (a focused, visible window of the account
// shows it), the notifications about it are withdrawn; the others stay.
TEST_F(NotificationSendTest, WithdrawnOnceTheirInboxIsRead) {
  start_signed_in();
  const json other_inbox = {{"websiteSlug", "other"}, {"href", "/dashboard/websites/other/inbox"}};
  EXPECT_EQ(ok(send(note(epoch, {"r1"}))), "sent");
  EXPECT_EQ(ok(send(note(epoch, {"r2"}, other_inbox))), "sent");
  EXPECT_EQ(ok(send(note(epoch, {"r3"}, other_inbox))), "sent");
  ASSERT_EQ(server->shown().size(), 3u);
  const auto acme = server->sent()[0].identifier;

  // A site window has the focus: main showing the inbox is not read.
  ASSERT_TRUE(open_site("torn-f", "https://kestrune.com/site"));
  driver->user_focus("torn-f");
  load("main", "https://kestrune.com" + inbox);
  make_ready("main");
  epoch = sign_in("main", "acc");
  backend->drain();
  EXPECT_EQ(server->shown().size(), 3u);
  EXPECT_TRUE(server->withdrawn().empty());

  // Main gets the focus: acme's goes, the other inbox's stay.
  driver->user_focus("main");
  backend->drain();
  EXPECT_EQ(server->withdrawn(), std::vector<std::string>{acme});
  ASSERT_EQ(server->shown().size(), 2u);
  for (const auto& shown : server->shown()) {
    EXPECT_NE(shown.identifier.find("\"websiteSlug\":\"other\""), std::string::npos) << shown.identifier;
  }

  // The focused main window's page shows the other inbox and reports its account: both go.
  load("main", "https://kestrune.com/dashboard/websites/other/inbox");
  make_ready("main");
  epoch = sign_in("main", "acc");
  backend->drain();
  EXPECT_TRUE(server->shown().empty());
  EXPECT_EQ(server->withdrawn().size(), 3u);
  // Withdrawn once: a later focus asks for nothing more.
  driver->user_focus("torn-f");
  driver->user_focus("main");
  backend->drain();
  EXPECT_EQ(server->withdrawn().size(), 3u);
}

// A click that opens the notification's page withdraws it, whether or not
// the server took it off the screen (some leave it up).
TEST_F(NotificationSendTest, WithdrawnWhenAClickOpensItsPage) {
  start_signed_in();
  EXPECT_EQ(ok(send(note(epoch, {"k1"}))), "sent");
  const auto identifier = server->sent().back().identifier;
  driver->user_close("main");
  ASSERT_TRUE(server->click(identifier, "default"));
  backend->drain();
  EXPECT_EQ(driver->window("main")->url, "https://kestrune.com" + inbox);
  EXPECT_EQ(server->withdrawn(), std::vector<std::string>{identifier});
}

// On a desktop whose clicks reach only the process that posted the message,
// the shell's end takes back what it showed.
TEST_F(NotificationSendTest, WithdrawnWhenTheShellEnds) {
  start_signed_in();
  EXPECT_EQ(ok(send(note(epoch, {"w1"}))), "sent");
  const auto identifier = server->sent().back().identifier;
  ASSERT_EQ(server->shown().size(), 1u);
  app->exit(0);
  backend->drain();
  EXPECT_TRUE(server->shown().empty());
  EXPECT_FALSE(server->click(identifier));
}

// Many pages send at once, with event ids that overlap between them: every
// call is answered, and no key is shown twice. Once in virtual time, and
// once with the sends' first halves on real worker threads, for the
// ThreadSanitizer build (then waited for in real time).
class ThousandSendsTest : public NotificationSendTest,
                          public ::testing::WithParamInterface<shellkit::headless::HeadlessBackend::Workers> {};

TEST_P(ThousandSendsTest, FromSeveralWindows) {
  pool_workers = GetParam();
  const bool threads = pool_workers == shellkit::headless::HeadlessBackend::Workers::threads;
  start_signed_in({.permission_delay = 2ms, .show_delay = 3ms});
  std::vector<std::string> labels = {"main"};
  std::map<std::string, std::uint64_t> epochs = {{"main", epoch}};
  for (const std::string label : {"torn-b", "torn-c"}) {
    ASSERT_TRUE(open_site(label, "https://kestrune.com/" + label));
    load(label, "https://kestrune.com/" + label);
    make_ready(label);
    epochs[label] = sign_in(label, "acc");
    labels.push_back(label);
  }
  struct Call {
    std::string label;
    std::uint64_t id;
  };
  // Each window's replies, read as they arrive, from here on.
  std::map<std::string, std::size_t> read;
  for (const auto& label : labels) {
    read[label] = driver->window(label)->delivered.size();
  }
  std::vector<Call> calls;
  for (int i = 0; i < 1000; ++i) {
    const auto& label = labels[i % labels.size()];
    // Ids repeat across calls: i and i+1 share one, and every 7th call reuses an old one.
    std::vector<std::string> event_ids = {"e" + std::to_string(i / 2), "e" + std::to_string(i / 2 + 1)};
    if (i % 7 == 0) {
      event_ids.push_back("e" + std::to_string(i % 50));
    }
    calls.push_back({label, invoke_send(label, note(epochs[label], event_ids))});
  }
  std::map<std::string, int> outcomes;
  std::map<std::string, std::set<std::uint64_t>> answered;
  std::size_t answers = 0;
  const auto virtual_give_up = backend->now() + 120s;
  const auto give_up = std::chrono::steady_clock::now() + 120s;
  while (answers < calls.size() &&
         (threads ? std::chrono::steady_clock::now() < give_up : backend->now() < virtual_give_up)) {
    backend->drain();
    for (const auto& label : labels) {
      const auto& delivered = driver->window(label)->delivered;
      for (; read[label] < delivered.size(); ++read[label]) {
        const auto& envelope = delivered[read[label]];
        if (envelope.value("kind", "") != "reply" || !answered[label].insert(envelope.value("id", 0ull)).second) {
          continue;
        }
        ++answers;
        ++outcomes[envelope.value("ok", false) ? envelope.at("value").get<std::string>()
                                               : envelope.at("error").get<std::string>()];
      }
    }
    backend->advance(1ms);
  }
  ASSERT_EQ(answers, calls.size()) << json(outcomes).dump();
  for (const auto& call : calls) {
    EXPECT_TRUE(answered[call.label].contains(call.id));
  }
  EXPECT_EQ(outcomes["sent"] + outcomes["duplicate"], 1000) << json(outcomes).dump();
  EXPECT_GT(outcomes["sent"], 0);
  EXPECT_EQ(reserved(), 0u);
  // Each key remembered once: delivered at most once.
  const auto keys = *app->state<NotificationState>()->with([](const State& s) { return s.remembered.keys(); });
  const std::set<notifications::EventKey> distinct(keys.begin(), keys.end());
  EXPECT_EQ(distinct.size(), keys.size());
  EXPECT_EQ(distinct.size(), 501u);  // e0 .. e500
  EXPECT_EQ(server->sent().size(), static_cast<std::size_t>(outcomes["sent"]));
}

INSTANTIATE_TEST_SUITE_P(Workers, ThousandSendsTest,
                         ::testing::Values(shellkit::headless::HeadlessBackend::Workers::on_loop,
                                           shellkit::headless::HeadlessBackend::Workers::threads),
                         [](const auto& test) {
                           return test.param == shellkit::headless::HeadlessBackend::Workers::threads ? "Threads"
                                                                                                      : "Loop";
                         });

}  // namespace
}  // namespace kestrune::testing
