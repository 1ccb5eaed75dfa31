// Browser sign-in: the page's start event, the loopback listener on real
// sockets with the tests (and curl and Python) as the browser, the events
// the pages receive. Real: the listener's thread and sockets are real, so
// what they do is waited for in real time.

#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>

#include <array>
#include <atomic>
#include <filesystem>
#include <map>

#include "src/auth/loopback_page.h"
#include "src/auth/start_auth_listener.h"
#include "tests/headless/loopback_client.h"
#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

// Gives the digest as text: 32 bytes become 64 lower-case hex characters. The input is hashed as
// the characters it holds, so a hex string is hashed as text and not as the bytes it spells.
std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // Two characters per digest byte plus the terminating zero that sodium_bin2hex writes, 65 in
  // all; the return below builds the string up to that zero.
  std::array<char, 2 * crypto_hash_sha256_BYTES + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return hex.data();
}

// The type is checked first because get<std::string>() throws on a number or null; a missing value
// thus fails the expectation instead of ending the test with an exception. Upper-case digits are
// refused too.
bool is_lower_hex_64(const json& value) {
  return value.is_string() && value.get<std::string>().size() == 64 &&
         value.get<std::string>().find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The complete answer, header and body, so a comparison with it covers every byte the connection
// delivered.
const std::string ignored = auth::loopback_response(auth::loopback_ignored_html());

// Runs the started shell with the main page listening for both sign-in events. A test starts a
// sign-in through the page, plays the browser on the port the started event names, waits until
// that port refuses connections, and then reads the code events. The wait comes before the reading
// because the listener works on its own thread in real time, while the loop runs when it is
// drained.
class AuthListenerTest : public ShellTest {
 protected:
  // What a browser needs to complete one sign-in, taken from a single started event. Port 0 and an
  // empty state mean that the event carried neither, as when it reports an error.
  struct Listener {
    std::uint16_t port = 0;
    std::string state;
  };

  void SetUp() override {
    ShellTest::SetUp();
    start();
    driver->page_listen("main", "desktop-auth-started");
    driver->page_listen("main", "desktop-auth-code");
    // Puts both registrations in force before a test emits anything; a page receives events only
    // for names it already listens to.
    backend->drain();
  }

  // Every listener a test left waiting ends with its document, and its thread with it.
  void TearDown() override {
    // A load that starts is how a document ends here, so reporting one for each open window covers
    // sign-ins begun in torn-off windows as well as in main.
    for (const auto& label : driver->labels()) {
      driver->report_load(label, shellkit::PageLoadPhase::started);
    }
    // Drained before the base fixture is taken down, so the work the loads queued still has a
    // running shell to act on.
    backend->drain();
    ShellTest::TearDown();
  }

  // The main window's page is replaced by a new document, which listens for
  // the sign-in events: the earlier document's sign-in ended with it.
  void next_document() {
    // The load start also drops the old document's event registrations, so both names have to be
    // listened for again.
    driver->report_load("main", shellkit::PageLoadPhase::started);
    driver->page_listen("main", "desktop-auth-started");
    driver->page_listen("main", "desktop-auth-code");
    backend->drain();
  }

  // The page asks for a sign-in; the one "desktop-auth-started" payload it gets.
  json begin(const std::string& payload = R"({"requestId":"r1"})") {
    // Counting before the emit lets begin() be used repeatedly in one test: it demands exactly one
    // new event, however many came earlier.
    const auto before = driver->page_events("main", "desktop-auth-started").size();
    driver->page_emit("main", "desktop-auth-start", payload);
    backend->drain();
    const auto events = driver->page_events("main", "desktop-auth-started");
    EXPECT_EQ(events.size(), before + 1);
    // Calling back() on an empty vector is undefined, so a start that produced no event gives a
    // null value here, after the expectation above has already failed.
    return events.empty() ? json() : events.back()["payload"];
  }

  Listener listener(const std::string& payload = R"({"requestId":"r1"})") {
    const json started = begin(payload);
    // The defaults stand in when the payload has no such key, for example {"error": ...,
    // "requestId": ...}, which gives port 0 and an empty state.
    return {started.value("port", std::uint16_t{0}), started.value("state", std::string())};
  }

  // A sign-in started by the page of the window `label` (which main hears of too).
  Listener listener_in(std::string_view label, const std::string& payload) {
    // The request comes from the given window, but the answer is read from main's page, which the
    // fixture made a listener. The newest event is taken as this sign-in's, so nothing else may
    // start one in between.
    driver->page_emit(label, "desktop-auth-start", payload);
    backend->drain();
    const json started = driver->page_events("main", "desktop-auth-started").back()["payload"];
    return {started.value("port", std::uint16_t{0}), started.value("state", std::string())};
  }

  // The "desktop-auth-code" payloads the page has received.
  std::vector<json> codes() {
    // Delivers events that already wait on the loop. It does not replace waiting for the
    // listener's thread, which callers do with wait_refused first.
    backend->drain();
    std::vector<json> all;
    for (const auto& e : driver->page_events("main", "desktop-auth-code")) {
      all.push_back(e["payload"]);
    }
    return all;
  }

  // The complete answer to an accepted callback, to be compared byte for byte like the ignored
  // one.
  static std::string done(UiLanguage language = UiLanguage::en) {
    return auth::loopback_response(auth::loopback_done_html(language));
  }
};

// A payload without a usable request id still starts a sign-in: null, an empty object, a numeric
// id and text that is not JSON each give an empty requestId, not an error.
TEST_F(AuthListenerTest, StartedEventTable) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"requestId":"r1"})", "r1"},
      {R"({"requestId":"abc"})", "abc"},
      {"null", ""},
      {"{}", ""},
      {R"({"requestId":5})", ""},
      {"not json", ""},
  };
  std::set<std::uint16_t> ports;
  for (const auto& [payload, id] : cases) {
    next_document();
    const json started = begin(payload);
    // The JSON object iterates its keys in sorted order, so one comparison finds a missing key as
    // well as an extra one.
    std::vector<std::string> keys;
    for (const auto& [key, _] : started.items()) {
      keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"challenge", "port", "requestId", "state", "verifier"})) << payload;
    EXPECT_EQ(started["requestId"], id) << payload;
    ASSERT_TRUE(started["port"].is_number_unsigned()) << started;
    EXPECT_GT(started["port"].get<int>(), 0);
    EXPECT_TRUE(is_lower_hex_64(started["state"])) << started;
    EXPECT_TRUE(is_lower_hex_64(started["verifier"])) << started;
    // The state travels in the callback's address while the verifier must stay with the page, so
    // the two must not be the same value.
    EXPECT_NE(started["state"], started["verifier"]);
    // The challenge is the hash of the verifier's 64 characters as text, not of the 32 bytes they
    // stand for.
    EXPECT_EQ(started["challenge"], sha256_hex(started["verifier"].get<std::string>()));
    ports.insert(started["port"].get<std::uint16_t>());
    // A successful connection shows that something accepts on the port by the time the page hears
    // of it.
    EXPECT_EQ(connect_error(started["port"].get<std::uint16_t>()), 0);
  }
  EXPECT_EQ(ports.size(), std::size(cases));  // each document's start its own listener
}

// Compares the raw event text, since parsing it would sort the keys and hide the order in which
// they were sent.
TEST_F(AuthListenerTest, PayloadTextHasItsKeysInAscendingOrder) {
  std::vector<std::string> texts;
  // Registered before the sign-in starts, so texts[0] is the started event; the second
  // registration below makes texts[1] the code event.
  app->listen_any("desktop-auth-started", [&](std::string_view text) { texts.emplace_back(text); });
  const auto l = listener(R"({"requestId":"k"})");
  app->listen_any("desktop-auth-code", [&](std::string_view text) { texts.emplace_back(text); });
  get(l.port, "/callback?state=" + l.state + "&code=c");
  // The port refuses once the thread is done with the callback; a drain before that could run too
  // early to find the code event.
  ASSERT_TRUE(wait_refused(l.port));
  backend->drain();
  ASSERT_EQ(texts.size(), 2u);
  const auto& started = texts[0];
  // Searches for the quoted name with its colon, so the same word inside a value is not taken for
  // the key.
  const auto at = [&](std::string_view key) { return started.find("\"" + std::string(key) + "\":"); };
  // Position 1 is directly behind the opening brace, which makes challenge the first key.
  EXPECT_EQ(at("challenge"), 1u) << started;
  EXPECT_LT(at("challenge"), at("port"));
  EXPECT_LT(at("port"), at("requestId"));
  EXPECT_LT(at("requestId"), at("state"));
  EXPECT_LT(at("state"), at("verifier"));
  EXPECT_EQ(texts[1], R"({"code":"c","state":")" + l.state + "\"}");
}

// Shows how the code is decoded: a plus becomes a space, %41 becomes A, and a percent sign without
// two hex digits stays, so "%+4" arrives as "% 4". An empty code is accepted, the last of two
// codes wins, and the byte FF, which is not valid UTF-8, arrives as the replacement character EF
// BF BD.
TEST_F(AuthListenerTest, ValidCallbackTable) {
  struct Case {
    std::string query;  // with {s} for the expected state
    std::string code;
  };
  const Case cases[] = {
      {"code=abc&state={s}", "abc"}, {"code=a%20b+c&state={s}", "a b c"}, {"code=%zz&state={s}", "%zz"},
      {"state={s}&code=%4", "%4"},   {"code=%41%42&state={s}", "AB"},     {"code=%+4&state={s}", "% 4"},
      {"code=&state={s}", ""},       {"code=1&state={s}&code=2", "2"},    {"code=%FF&state={s}", "\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    const auto l = listener();
    std::string query = c.query;
    // Each row contains {s}, so the search finds it; 3 is the length of that marker.
    query.replace(query.find("{s}"), 3, l.state);
    EXPECT_EQ(get(l.port, "/callback?" + query), done()) << query;
    EXPECT_TRUE(wait_refused(l.port)) << "the listener ended: " << query;
    const auto all = codes();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), (json{{"code", c.code}, {"state", l.state}})) << query;
  }
  // Nine rows and nine events: no callback was reported twice.
  EXPECT_EQ(codes().size(), std::size(cases));
}

// Each request misses the valid callback by one detail: a state of equal length but other digits,
// one of 63 or 65 characters, a missing or upper-case parameter name, another path, or an empty
// line before the request line. All get the same page, so the answer does not tell what was wrong.
TEST_F(AuthListenerTest, IgnoredRequestsKeepTheListenerWaiting) {
  const auto l = listener();
  // Has the right length and alphabet, so only a comparison of the value itself can refuse it.
  const std::string wrong(64, '0');
  const std::string requests[] = {
      "GET /callback?code=abc&state=" + wrong + " HTTP/1.1\r\n\r\n",
      "GET /callback?code=abc&state=" + l.state.substr(0, 63) + " HTTP/1.1\r\n\r\n",
      "GET /callback?code=abc&state=" + l.state + "x HTTP/1.1\r\n\r\n",
      "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
      "",  // connected, sent nothing, closed its side
      "GET /callback HTTP/1.1\r\n\r\n",
      "GET /callback?state=" + l.state + " HTTP/1.1\r\n\r\n",
      "GET /callback?code=abc HTTP/1.1\r\n\r\n",
      "GET /callback?CODE=abc&state=" + l.state + " HTTP/1.1\r\n\r\n",
      "\r\nGET /callback?code=abc&state=" + l.state + " HTTP/1.1\r\n\r\n",
  };
  for (const auto& request : requests) {
    EXPECT_EQ(round_trip(l.port, request), ignored) << request;
  }
  EXPECT_TRUE(codes().empty());
  // The real callback still works after ten ignored requests: they neither used up the state nor
  // ended the listener.
  EXPECT_EQ(get(l.port, "/callback?code=abc&state=" + l.state), done());
  EXPECT_TRUE(wait_refused(l.port));
  EXPECT_EQ(codes().size(), 1u);
}

// The region and encoding of "sv_SE.UTF-8" are dropped to find Swedish, and German, for which
// English is expected, shows the fallback.
TEST_F(AuthListenerTest, DonePageInTheUiLanguage) {
  const std::pair<const char*, UiLanguage> cases[] = {
      {"pl", UiLanguage::pl}, {"sv_SE.UTF-8", UiLanguage::sv}, {"de", UiLanguage::en}};
  for (const auto& [language, ui] : cases) {
    // Set before the sign-in starts, so the language is in place both when the listener is made
    // and when it answers.
    setenv("LANGUAGE", language, 1);
    const auto l = listener();
    const std::string answer = get(l.port, "/callback?code=x&state=" + l.state);
    EXPECT_EQ(answer, done(ui)) << language;
    // The length header counts the body's bytes, not its characters.
    const auto split = answer.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos);
    // The body begins behind the four bytes of the blank line that ends the header.
    const std::string body = answer.substr(split + 4);
    // The line ends on both sides make the number match as a whole; without them a length of 12
    // would also be found in 123.
    EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    wait_refused(l.port);
  }
  // The ignored page stays English whatever the UI language.
  const auto l = listener();
  EXPECT_EQ(get(l.port, "/favicon.ico"), ignored);
}

// The second sign-in comes from another window because a second start in the same document would
// end the first listener.
TEST_F(AuthListenerTest, TwoListenersEachAcceptOnlyTheirOwnState) {
  const auto a = listener(R"({"requestId":"a"})");
  ASSERT_TRUE(open_site("torn-a"));
  const auto b = listener_in("torn-a", R"({"requestId":"b"})");
  EXPECT_NE(a.port, b.port);
  EXPECT_NE(a.state, b.state);
  // Each state is real and well formed but belongs to the other port, so a listener that checked
  // just the form, or a list shared by both, would accept it.
  EXPECT_EQ(get(a.port, "/callback?code=1&state=" + b.state), ignored);
  EXPECT_EQ(get(b.port, "/callback?code=1&state=" + a.state), ignored);
  EXPECT_TRUE(codes().empty());
  EXPECT_EQ(get(b.port, "/callback?code=for-b&state=" + b.state), done());
  EXPECT_TRUE(wait_refused(b.port));
  EXPECT_EQ(connect_error(a.port), 0);  // the other one keeps waiting
  EXPECT_EQ(get(a.port, "/callback?code=for-a&state=" + a.state), done());
  EXPECT_TRUE(wait_refused(a.port));
  // Main hears of both sign-ins, in the order they were completed and not in the order they were
  // started.
  EXPECT_EQ(codes(),
            (std::vector<json>{{{"code", "for-b"}, {"state", b.state}}, {{"code", "for-a"}, {"state", a.state}}}));
}

TEST_F(AuthListenerTest, ReachableOnlyOnTheLoopbackAddress) {
  const auto l = listener();
  EXPECT_EQ(connect_error(l.port, "127.0.0.1"), 0);
  // Another address of the loopback network, and the IPv6 loopback.
  EXPECT_EQ(connect_error(l.port, "127.0.0.2"), ECONNREFUSED);
  // Any error will do here, because a machine without IPv6 fails with something other than a
  // refused connection.
  EXPECT_NE(connect_error(l.port, "::1"), 0);
  // Every address of this machine's other interfaces.
  ifaddrs* interfaces = nullptr;
  ASSERT_EQ(::getifaddrs(&interfaces), 0);
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    // The list also holds entries without an address and entries of other families, such as
    // link-level ones, which the casts below would misread.
    if (i->ifa_addr == nullptr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6)) {
      continue;
    }
    char text[INET6_ADDRSTRLEN] = {};
    // inet_ntop wants the bare address, which lies in a different member for each family, and not
    // the whole socket address.
    const void* address =
        i->ifa_addr->sa_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr);
    ::inet_ntop(i->ifa_addr->sa_family, address, text, sizeof(text));
    if (std::string_view(text) != "127.0.0.1" && !std::string_view(text).starts_with("fe80:")) {
      EXPECT_NE(connect_error(l.port, text), 0) << text;
    }
  }
  ::freeifaddrs(interfaces);
}

TEST_F(AuthListenerTest, BindFailureIsReported) {
  // A thread on which the system refuses every new socket, as it does when
  // the process has no descriptor left; the filter ends with the thread.
  std::thread without_sockets([this] {
    // Loads the system call's number and compares it with socket: on a match the next instruction
    // returns EMFILE, otherwise one instruction is skipped and the call is allowed.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EMFILE & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // Without this flag an unprivileged thread may not install a filter. A failed ASSERT leaves
    // just the lambda, and the event count checked after the join then fails the test.
    ASSERT_EQ(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
    ASSERT_EQ(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program), 0);
    // Called directly and not through the page, because a start event would be handled on the
    // thread that drains the loop, where the filter does not apply.
    auth::start_auth_listener(app, "no-socket");
  });
  // Joined before the drain, so the failure event is already queued when the loop runs.
  without_sockets.join();
  backend->drain();
  const auto events = driver->page_events("main", "desktop-auth-started");
  ASSERT_EQ(events.size(), 1u);
  // The failure keeps the request id, so the page can tell which sign-in it concerns, and carries
  // no port, state or verifier.
  EXPECT_EQ(events[0]["payload"], (json{{"error", "bind_failed"}, {"requestId", "no-socket"}}));
  // Nothing stays broken: the next sign-in gets its listener.
  const json next = begin(R"({"requestId":"after"})");
  EXPECT_GT(next.value("port", 0), 0) << next;
}

TEST_F(AuthListenerTest, SilentConnectionsDoNotStopALaterCallback) {
  // A short time-out keeps the test quick; the serving loop is the same.
  auth::start_auth_listener(app, "silent", {std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
  backend->drain();
  const auto started = driver->page_events("main", "desktop-auth-started").back()["payload"];
  const auto port = started["port"].get<std::uint16_t>();
  const auto state = started["state"].get<std::string>();
  std::vector<UniqueFd> silent;
  for (int i = 0; i < 32; ++i) {
    // The connections stay in the vector so that all 32 are open while the callback arrives.
    silent.push_back(connect_to(port));
    ASSERT_TRUE(silent.back()) << i;
  }
  EXPECT_EQ(get(port, "/callback?code=late&state=" + state), done());
  EXPECT_TRUE(wait_refused(port));
  EXPECT_EQ(codes(), (std::vector<json>{{{"code", "late"}, {"state", state}}}));
  // The silent ones were closed unanswered.
  for (const auto& fd : silent) {
    // An empty string means the connection ended without a single byte; the ignored page would
    // show up here.
    EXPECT_EQ(read_to_end(fd), "");
  }
}

// How many entries a folder of /proc/self holds: the process's threads
// ("task") or its descriptors ("fd").
std::size_t entries_of_this_process(const char* folder) {
  // For "fd" the count includes the descriptor that reading the folder itself opens. It is part of
  // each count, so comparing two of them still works.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(std::string("/proc/self/") + folder)) {
    ++count;
  }
  return count;
}

std::size_t thread_count() { return entries_of_this_process("task"); }
std::size_t descriptor_count() { return entries_of_this_process("fd"); }

// Waits (a bounded time) until count() is at most `most`.
bool wait_at_most(std::size_t (*count)(), std::size_t most) {
  // Ten thousand rounds of at least a millisecond bound the wait at about ten seconds or somewhat
  // more. Polling is needed because a thread or socket goes away some time after the event that
  // ended it.
  for (int i = 0; i < 10'000; ++i) {
    if (count() <= most) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool wait_threads_at_most(std::size_t threads) { return wait_at_most(thread_count, threads); }

// One document has at most one waiting listener. The second start replaces the first, a start in
// torn-a leaves the second alone, and a new document in main ends the third.
TEST_F(AuthListenerTest, ANewStartFromTheSameDocumentEndsTheEarlierListener) {
  const auto first = listener(R"({"requestId":"first"})");
  const auto second = listener(R"({"requestId":"second"})");
  EXPECT_TRUE(wait_refused(first.port)) << "the document's earlier listener still waits";
  EXPECT_EQ(connect_error(second.port), 0);
  // Another window's document has listeners of its own.
  ASSERT_TRUE(open_site("torn-a"));
  driver->page_emit("torn-a", "desktop-auth-start", R"({"requestId":"other"})");
  backend->drain();
  EXPECT_EQ(connect_error(second.port), 0);
  EXPECT_EQ(get(second.port, "/callback?code=two&state=" + second.state), done());
  EXPECT_TRUE(wait_refused(second.port));
  // The same window's next document has its own.
  const auto third = listener(R"({"requestId":"third"})");
  next_document();
  EXPECT_TRUE(wait_refused(third.port)) << "the replaced document's listener still waits";
  const auto fourth = listener(R"({"requestId":"fourth"})");
  EXPECT_EQ(get(fourth.port, "/callback?code=four&state=" + fourth.state), done());
  EXPECT_TRUE(wait_refused(fourth.port));
  // Two of the sign-ins were completed, the second and the fourth; the replaced ones reported no
  // code.
  EXPECT_EQ(codes().size(), 2u);
}

TEST_F(AuthListenerTest, AnAbandonedSignInEndsWithItsLifetime) {
  const auto l = listener(R"({"requestId":"abandoned"})");
  // The lifetime runs on the backend's clock, which the test moves, so ten minutes cost no real
  // time: the listener accepts at nine and is gone after the tenth. Its closing happens on a real
  // thread and is waited for.
  backend->advance(std::chrono::minutes(9));
  EXPECT_EQ(connect_error(l.port), 0) << "ended before its lifetime";
  backend->advance(std::chrono::minutes(1));
  EXPECT_TRUE(wait_refused(l.port));
}

// A page that starts a sign-in on every load: each reload ends the listener
// of the document before it, so after 400 the process holds what it held
// before, with the current document's one listener.
TEST_F(AuthListenerTest, ReloadsEndTheirDocumentsListeners) {
  // Both counts are taken before the first sign-in, so they are the level to which the process
  // must return.
  const std::size_t threads_before = thread_count();
  const std::size_t descriptors_before = descriptor_count();
  std::vector<std::uint16_t> ports;
  // Listens in the shell and not in the page, because each load start drops the page's
  // registrations.
  app->listen_any("desktop-auth-started",
                  [&](std::string_view text) { ports.push_back(json::parse(text).value("port", std::uint16_t{0})); });
  for (int i = 0; i < 400; ++i) {
    driver->report_load("main", shellkit::PageLoadPhase::started);
    driver->page_emit("main", "desktop-auth-start", R"({"requestId":"reload"})");
    backend->drain();
  }
  ASSERT_EQ(ports.size(), 400u);
  // Samples the first, a middle and the last but one; index 399 is the current document's and must
  // still accept.
  for (const auto port : {ports.front(), ports[200], ports[398]}) {
    EXPECT_TRUE(wait_refused(port)) << port;
  }
  EXPECT_EQ(connect_error(ports.back()), 0);
  // The current document's listener: one thread, its socket and its stop.
  EXPECT_TRUE(wait_threads_at_most(threads_before + 1)) << thread_count() << " threads, " << threads_before;
  EXPECT_TRUE(wait_at_most(descriptor_count, descriptors_before + 2))
      << descriptor_count() << " descriptors, " << descriptors_before;
  // And that one goes with its document too.
  driver->report_load("main", shellkit::PageLoadPhase::started);
  backend->drain();
  EXPECT_TRUE(wait_refused(ports.back()));
  EXPECT_TRUE(wait_threads_at_most(threads_before));
  EXPECT_TRUE(wait_at_most(descriptor_count, descriptors_before));
}

// Covers the two ends of a document that are not a new load: its window is closed, or its page
// process is lost while the window remains.
TEST_F(AuthListenerTest, AListenerEndsWhenItsWindowClosesOrItsProcessEnds) {
  const auto in_main = listener(R"({"requestId":"main"})");
  ASSERT_TRUE(open_site("torn-a"));
  driver->page_emit("torn-a", "desktop-auth-start", R"({"requestId":"site"})");
  backend->drain();
  const auto site = driver->page_events("main", "desktop-auth-started").back()["payload"];
  // Makes sure that the newest event is the torn window's; otherwise the port checked below could
  // be main's.
  ASSERT_EQ(site["requestId"], "site");
  const auto site_port = site["port"].get<std::uint16_t>();
  EXPECT_EQ(connect_error(site_port), 0);

  driver->user_close("torn-a");
  backend->drain();
  EXPECT_TRUE(wait_refused(site_port)) << "the closed window's listener still waits";
  EXPECT_EQ(connect_error(in_main.port), 0);

  driver->crash_page("main");
  backend->drain();
  EXPECT_TRUE(wait_refused(in_main.port)) << "the lost document's listener still waits";
}

// Across windows at most four sign-ins wait: a fifth ends the oldest, which
// its page hears as a sign-in that could not start.
TEST_F(AuthListenerTest, AtMostFourSignInsWaitAtOnce) {
  // The first sign-in is main's and the next four each get a window of their own, since a repeated
  // start in one document would replace its listener and never reach the limit.
  std::vector<Listener> listeners{listener(R"({"requestId":"w0"})")};
  for (int i = 1; i < 5; ++i) {
    const std::string label = "torn-" + std::to_string(i);
    ASSERT_TRUE(open_site(label));
    driver->page_emit(label, "desktop-auth-start", json{{"requestId", "w" + std::to_string(i)}}.dump());
    backend->drain();
    const auto started = driver->page_events("main", "desktop-auth-started").back()["payload"];
    ASSERT_EQ(started["requestId"], "w" + std::to_string(i));
    listeners.push_back({started["port"].get<std::uint16_t>(), started["state"].get<std::string>()});
  }
  EXPECT_TRUE(wait_refused(listeners[0].port)) << "the oldest still waits";
  const auto events = driver->page_events("main", "desktop-auth-started");
  // Keeps the index below from wrapping around, as the size is unsigned.
  ASSERT_GE(events.size(), 2u);
  // The fifth start first reports the end of w0 and then its own success, so the failure is the
  // last event but one.
  EXPECT_EQ(events[events.size() - 2]["payload"], (json{{"error", "bind_failed"}, {"requestId", "w0"}}));
  for (std::size_t i = 1; i < listeners.size(); ++i) {
    EXPECT_EQ(connect_error(listeners[i].port), 0) << i;
  }
  // The others still take their callbacks.
  EXPECT_EQ(get(listeners[4].port, "/callback?code=four&state=" + listeners[4].state), done());
  EXPECT_TRUE(wait_refused(listeners[4].port));
  EXPECT_EQ(codes(), (std::vector<json>{{{"code", "four"}, {"state", listeners[4].state}}}));
}

TEST_F(AuthListenerTest, TricklingConnectionsDoNotDelayTheCallback) {
  const auto l = listener();
  // Ten local clients that each send a byte of a request line every 300 ms
  // and never finish it.
  std::vector<UniqueFd> tricklers;
  for (int i = 0; i < 10; ++i) {
    tricklers.push_back(connect_to(l.port));
    ASSERT_TRUE(tricklers.back());
  }
  // Atomic because this thread sets it while the trickling thread reads it.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // The line has no line end, so even sent in full it is no finished request. It carries the
    // right state, so accepting it would show as the code "slow". Its 30 fixed characters and 64
    // of state take 94 rounds, about 28 seconds.
    const std::string line = "GET /callback?code=slow&state=" + l.state;
    for (std::size_t at = 0; at < line.size() && !stop; ++at) {
      // The listener closes these connections while bytes are still being sent. MSG_NOSIGNAL turns
      // the resulting SIGPIPE into an error, which does not matter here.
      for (const auto& fd : tricklers) {
        (void)::send(fd.get(), line.data() + at, 1, MSG_NOSIGNAL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  // Gives the tricklers time to send their first byte, so the callback meets ten connections that
  // are already in the middle of a request.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(get(l.port, "/callback?code=fast&state=" + l.state), done());
  const auto waited = std::chrono::steady_clock::now() - begun;
  // Recorded in the test's results and not compared with a limit, so a slow machine does not fail
  // the test.
  RecordProperty("callback_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
  EXPECT_TRUE(wait_refused(l.port));
  // Set before the join: the thread looks at it once per round and so ends after roughly one more
  // pause of 300 ms.
  stop = true;
  trickle.join();
  EXPECT_EQ(codes(), (std::vector<json>{{{"code", "fast"}, {"state", l.state}}}));
  // None of them was answered first: the listener closed them unanswered
  // when the callback ended it (a close with their last bytes unread may
  // reach them as a reset).
  for (const auto& fd : tricklers) {
    pollfd entry{fd.get(), POLLIN, 0};
    // A close and a reset both wake the poll; recv then gives 0 or -1, and a positive count would
    // be a byte of an answer. The time limit keeps a connection left open from hanging the test.
    ASSERT_EQ(::poll(&entry, 1, 30'000), 1);
    char byte = 0;
    EXPECT_LE(::recv(fd.get(), &byte, 1, 0), 0) << "a trickling connection was answered";
  }
}

TEST_F(AuthListenerTest, TenThousandIgnoredRequestsInARow) {
  const auto l = listener();
  // Counting gives one failure with the number of good answers instead of up to ten thousand
  // messages.
  int answered = 0;
  for (int i = 0; i < 10'000; ++i) {
    answered += get(l.port, "/favicon.ico") == ignored ? 1 : 0;
  }
  EXPECT_EQ(answered, 10'000);
  EXPECT_EQ(get(l.port, "/callback?code=after&state=" + l.state), done());
  EXPECT_TRUE(wait_refused(l.port));
  EXPECT_EQ(codes().size(), 1u);
}

TEST_F(AuthListenerTest, CallbackSplitOverThreeWrites) {
  const auto l = listener();
  auto fd = connect_to(l.port);
  ASSERT_TRUE(fd);
  // Without TCP_NODELAY the kernel may hold back a small write and join it with the next, and the
  // listener would not see separate pieces.
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  // The cuts fall at awkward places: the first piece is "GET /callb", and the second, bytes 10 to
  // 49, ends after 19 of the state's 64 characters.
  const std::string request = "GET /callback?code=split&state=" + l.state + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Separate segments, each given time to arrive on its own.
  send_bytes(fd, request.substr(0, 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  send_bytes(fd, request.substr(10, 40));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  send_bytes(fd, request.substr(50));
  EXPECT_EQ(read_to_end(fd), done());
  EXPECT_TRUE(wait_refused(l.port));
  EXPECT_EQ(codes(), (std::vector<json>{{{"code", "split"}, {"state", l.state}}}));
}

// Requests of a megabyte, invalid UTF-8, zero bytes and arbitrary binary each get the normal
// ignored page, and the listener goes on waiting. The first has the right state behind an overlong
// code and is still not accepted.
TEST_F(AuthListenerTest, HostileBytesGetIgnored) {
  const auto l = listener();
  std::string binary(4096, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) {
    // 131 is odd, so the sequence 7, 138, 13 and so on passes through all 256 byte values before
    // it repeats, 16 times in 4096 bytes.
    binary[i] = static_cast<char>((i * 131 + 7) % 256);
  }
  // In the fifth request a zero byte replaces one digit in the middle of the state, which keeps
  // its length at 64; a comparison that stopped at the zero would see just the first half. The
  // explicit length 1 is needed because the literal alone would give an empty string.
  const std::string requests[] = {
      "GET /callback?code=" + std::string(1 << 20, 'x') + "&state=" + l.state + " HTTP/1.1\r\n\r\n",
      "GET /" + std::string(1 << 20, '?') + "\r\n\r\n",
      std::string(1 << 20, '\n'),
      "GET /callback?code=\xff\xfe&state=\xc3\x28" + l.state + " HTTP/1.1\r\n\r\n",
      "GET /callback?code=1&state=" + l.state.substr(0, 32) + std::string("\0", 1) + l.state.substr(33) +
          " HTTP/1.1\r\n\r\n",
      std::string(64, '\0'),
      binary,
  };
  for (const auto& request : requests) {
    // Reports the size on failure, as the requests are up to a megabyte long and partly not text.
    EXPECT_EQ(round_trip(l.port, request), ignored) << request.size();
  }
  EXPECT_EQ(get(l.port, "/callback?code=still&state=" + l.state), done());
  EXPECT_TRUE(wait_refused(l.port));
}

TEST_F(AuthListenerTest, CurlAndPythonAsTheBrowser) {
  const auto l = listener();
  const std::string base = "http://127.0.0.1:" + std::to_string(l.port);
  // Python's HTTP client reads status, length and body of the ignored page.
  const std::string python =
      "python3 -c 'import http.client, sys\n"
      "c = http.client.HTTPConnection(\"127.0.0.1\", int(sys.argv[1]), timeout=20)\n"
      "c.request(\"GET\", sys.argv[2])\n"
      "r = c.getresponse()\n"
      "print(r.status, r.getheader(\"Content-Type\"), r.getheader(\"Content-Length\"))\n"
      "sys.stdout.write(r.read().decode(\"utf-8\"))' ";
  const std::string ignored_body = auth::loopback_ignored_html();
  EXPECT_EQ(command_output(python + std::to_string(l.port) + " /favicon.ico"),
            "200 text/html; charset=utf-8 " + std::to_string(ignored_body.size()) + "\n" + ignored_body);
  // The path is quoted because the shell would otherwise take the ampersand as the end of the
  // command.
  EXPECT_EQ(command_output(python + std::to_string(l.port) + " '/callback?code=1&state=wrong'"),
            "200 text/html; charset=utf-8 " + std::to_string(ignored_body.size()) + "\n" + ignored_body);
  // curl completes the sign-in and shows the whole answer.
  setenv("LANGUAGE", "sv", 1);
  // With -i curl prints the header before the body, so its output can be compared with the whole
  // answer; -sS hides the progress display but keeps error messages.
  EXPECT_EQ(command_output("curl -sS -i --max-time 20 '" + base + "/callback?code=from%20curl&state=" + l.state + "'"),
            done(UiLanguage::sv));
  EXPECT_TRUE(wait_refused(l.port));
  EXPECT_EQ(codes(), (std::vector<json>{{{"code", "from curl"}, {"state", l.state}}}));
  // A second sign-in, completed by Python.
  const auto second = listener();
  // LANGUAGE is still Swedish from above, so this page is too. State comes before code here, the
  // reverse of curl's request.
  EXPECT_EQ(command_output(python + std::to_string(second.port) + " '/callback?state=" + second.state + "&code=py'"),
            "200 text/html; charset=utf-8 " + std::to_string(auth::loopback_done_html(UiLanguage::sv).size()) + "\n" +
                auth::loopback_done_html(UiLanguage::sv));
  EXPECT_TRUE(wait_refused(second.port));
  EXPECT_EQ(codes().back(), (json{{"code", "py"}, {"state", second.state}}));
}

}  // namespace
}  // namespace kestrune::testing
