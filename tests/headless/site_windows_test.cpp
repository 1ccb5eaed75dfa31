// Site windows opened at the web app's request.

#include "tests/headless/shell_fixture.h"

namespace kestrune::testing {
namespace {

using nlohmann::json;

// Plays the web page's side of opening site windows: it emits a request from the main window, lets
// the backend work through its queue, and compares the answers that page hears with the windows
// that now exist. Each test builds its payload with req() and sends it with request(), which
// clears the main page's earlier events first, so the result belongs to that request alone. An
// empty result means no answer at all, which is different from an answer with ok set to false. The
// tests cover which addresses and labels are accepted, the limit on open windows, reuse, position
// and unreadable payloads.
class SiteWindowsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    start();
    driver->page_listen("main", "desktop-site-window-opened");
    // The listener has to be in place before the first request, or its answer would go unheard.
    backend->drain();
  }

  // Sends the request and returns the answers the main window's page got.
  std::vector<json> request(const std::string& payload) {
    // Only the main window's events are cleared; those of other windows add up across requests.
    driver->clear_page_events("main");
    driver->page_emit("main", "desktop-open-site-window", payload);
    // Work queued by the request is done here, so answers and windows can be read straight
    // afterwards.
    backend->drain();
    std::vector<json> answers;
    for (const auto& e : driver->page_events("main", "desktop-site-window-opened")) {
      answers.push_back(e["payload"]);
    }
    return answers;
  }

  static std::string req(std::string_view url, std::string_view label, json extra = json::object()) {
    json r{{"requestId", "r-1"}, {"url", url}, {"label", label}};
    // Fields in extra are added to the three standard ones, and replace them where the names
    // match.
    r.update(extra);
    return r.dump();
  }
};

TEST_F(SiteWindowsTest, OpensAndAnswersEveryWindow) {
  EXPECT_EQ(request(req("https://kestrune.com/dashboard/websites/a/inbox", "torn-abc")),
            (std::vector<json>{{{"requestId", "r-1"}, {"ok", true}}}));
  const auto* w = driver->window("torn-abc");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->url, "https://kestrune.com/dashboard/websites/a/inbox");
  EXPECT_EQ(w->size, (shellkit::Size{1200, 820}));
  // Index 1 means that another start script comes before this one; the order matters to this
  // check.
  EXPECT_TRUE(w->blueprint.document_start_scripts[1].starts_with(
      "window.__QV_DESKTOP_URL=\"https://kestrune.com/dashboard/websites/a/inbox\";"));

  // The new window's page hears the answer to a later request too.
  driver->page_listen("torn-abc", "desktop-site-window-opened");
  backend->drain();
  request(req("https://kestrune.com/y", "torn-other"));
  // Exactly one, because this page began to listen only after the answer to its own opening had
  // gone out.
  EXPECT_EQ(driver->page_events("torn-abc", "desktop-site-window-opened").size(), 1u);
}

TEST_F(SiteWindowsTest, AnswerReachesThePageInTheOrderTheShellBuildsIt) {
  driver->clear_page_events("main");
  driver->window("main")->delivered_text.clear();
  driver->page_emit("main", "desktop-open-site-window", req("https://kestrune.com/y", "torn-order"));
  backend->drain();
  // The text the page received, not a re-read of it.
  std::vector<std::string> answers;
  // Compares raw text because parsed objects would hide the order: nlohmann's default object sorts
  // its keys, so writing it out again would put "ok" before "requestId".
  for (const auto& text : driver->window("main")->delivered_text) {
    if (text.find("\"desktop-site-window-opened\"") != std::string::npos) {
      answers.push_back(text);
    }
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0],
            "{\"kind\":\"event\",\"event\":\"desktop-site-window-opened\","
            "\"payload\":{\"requestId\":\"r-1\",\"ok\":true}}");
}

TEST_F(SiteWindowsTest, OutcomeTable) {
  // The prefix has 5 characters and 59 more make 64, the longest label accepted; the case with one
  // more "y" has 65 and is refused.
  const std::string label64 = "torn-" + std::string(59, 'x');
  struct Case {
    std::string payload;
    bool ok;
  };
  const Case cases[] = {
      {req("http://127.0.0.1:3000/x", "torn-loop"), true},
      {req("http://127.0.0.1:8080/x", "torn-other-port"), false},  // another local user's port
      {req("http://localhost:8081/x", "torn-other-port"), false},
      {req("https://kestrune.com/x", label64), true},
      {req("https://kestrune.com/x", label64 + "y"), false},
      {req("https://kestrune.com/x", "torn-"), false},
      {req("https://kestrune.com/x", "main"), false},
      {req("https://kestrune.com/x", "Torn-abc"), false},
      {req("http://kestrune.com/x", "torn-http"), false},
      {req("https://localhost/x", "torn-https-loop"), false},
      {req("/dashboard", "torn-rel"), false},
      {req("https://accounts.kestrune.com/", "torn-signin"), false},
      {req("https://evil.example/", "main"), false},  // URL and label both wrong
  };
  for (const auto& c : cases) {
    // A refused request still gets exactly one answer, even where both address and label are
    // wrong.
    EXPECT_EQ(request(c.payload), (std::vector<json>{{{"requestId", "r-1"}, {"ok", c.ok}}})) << c.payload;
  }
  // The answer alone could be mistaken, so one accepted and one refused label are checked against
  // the windows that really exist.
  EXPECT_NE(driver->window(label64), nullptr);
  EXPECT_EQ(driver->window("torn-http"), nullptr);
}

// At most 16 site windows at once: the request beyond is answered with its
// failure and opens nothing; an open one is still brought back, and once one
// closes the next opens.
TEST_F(SiteWindowsTest, AtMostSixteenAtOnce) {
  const std::vector<json> opened = {{{"requestId", "r-1"}, {"ok", true}}};
  const std::vector<json> refused = {{{"requestId", "r-1"}, {"ok", false}}};
  // The loop and the numbers below are written for 16; with another limit the test stops here
  // instead of failing in a confusing way.
  ASSERT_EQ(deployment().max_site_windows, 16u);
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(request(req("https://kestrune.com/x", "torn-" + std::to_string(i))), opened) << i;
  }
  // Labels 0 to 15 are open by now, so this is the seventeenth request. The main window does not
  // count towards the limit.
  EXPECT_EQ(request(req("https://kestrune.com/x", "torn-16")), refused);
  EXPECT_EQ(driver->window("torn-16"), nullptr);
  EXPECT_EQ(app->windows().size(), 17u);  // main and the sixteen
  // Asking for an open label adds no window, which is why it succeeds even at the limit.
  EXPECT_EQ(request(req("https://kestrune.com/x", "torn-3")), opened);
  driver->user_close("torn-3");
  // The shell has to process the closing before the place is free for the next request.
  backend->drain();
  EXPECT_EQ(request(req("https://kestrune.com/x", "torn-16")), opened);
  EXPECT_NE(driver->window("torn-16"), nullptr);
}

TEST_F(SiteWindowsTest, ReuseBringsTheWindowToTheFrontWithoutChangingItsPage) {
  // Dots and spaces in a label turn into dashes, so "torn-a.b c" becomes "torn-a-b-c".
  ASSERT_EQ(request(req("https://kestrune.com/first", "torn-a.b c")).size(), 1u);
  ASSERT_NE(driver->window("torn-a-b-c"), nullptr);
  // Minimised and out of focus first, so that the checks below can only pass if the second request
  // changed both.
  driver->user_minimize("torn-a-b-c");
  driver->user_focus("main");
  // Spelled differently, but "torn-a b.c" also becomes "torn-a-b-c" and so finds the same window.
  EXPECT_EQ(request(req("https://kestrune.com/second", "torn-a b.c", {{"x", 5}, {"y", 5}})),
            (std::vector<json>{{{"requestId", "r-1"}, {"ok", true}}}));
  const auto* w = driver->window("torn-a-b-c");
  EXPECT_EQ(w->url, "https://kestrune.com/first");
  EXPECT_FALSE(w->minimized);
  EXPECT_TRUE(w->focused);
  // The main window and the one site window; a third label would mean that the second request had
  // opened its own.
  EXPECT_EQ(driver->labels().size(), 2u);
}

TEST_F(SiteWindowsTest, PositionOnlyWithBothCoordinates) {
  request(req("https://kestrune.com/x", "torn-xy", {{"x", 30}, {"y", 40}}));
  EXPECT_EQ(driver->window("torn-xy")->position, (shellkit::Position{30, 40}));
  request(req("https://kestrune.com/x", "torn-x", {{"x", 300}}));
  // One coordinate alone is dropped rather than paired with a guess, so the blueprint carries no
  // position.
  EXPECT_FALSE(driver->window("torn-x")->blueprint.position);
  // A null counts as a missing coordinate and does not make the payload unreadable.
  request(req("https://kestrune.com/x", "torn-null", {{"x", nullptr}, {"y", 40}}));
  EXPECT_FALSE(driver->window("torn-null")->blueprint.position);
  // A number beyond a double's range is refused by the JSON reader: the
  // payload is unreadable (a page's JSON.stringify never writes one).
  EXPECT_TRUE(
      request(R"({"requestId":"r-1","url":"https://kestrune.com/x","label":"torn-inf","x":1e400,"y":1})").empty());
}

TEST_F(SiteWindowsTest, UnreadablePayloadsGetNoAnswer) {
  EXPECT_TRUE(request("not json").empty());
  // Without a request id there is nothing an answer could be matched to, so the page hears
  // nothing.
  EXPECT_TRUE(request(R"({"url":"https://kestrune.com/x","label":"torn-a"})").empty());
  // A key given twice makes the payload unreadable, even when both values are the same.
  EXPECT_TRUE(request(R"({"requestId":"r","requestId":"r","url":"https://kestrune.com/x","label":"torn-a"})").empty());
  // An array is read by place: request id, address, label, then two optional values that may be
  // null.
  EXPECT_EQ(request(R"(["r-1","https://kestrune.com/x","torn-arr",null,null])"),
            (std::vector<json>{{{"requestId", "r-1"}, {"ok", true}}}));
}

TEST_F(SiteWindowsTest, CreationFailureAnswersFalse) {
  // Makes the driver fail although address and label are fine, so the false comes from the
  // creation itself and not from a check before it.
  driver->failures().create_window = true;
  EXPECT_EQ(request(req("https://kestrune.com/x", "torn-fail")),
            (std::vector<json>{{{"requestId", "r-1"}, {"ok", false}}}));
}

}  // namespace
}  // namespace kestrune::testing
