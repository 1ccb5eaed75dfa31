// The top frame's loads, as the engine reports them, against a hook and a
// rule: what is asked when, and how a load ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellkit/navigation/top_frame_loads.h"

namespace shellkit {
namespace {

// One engine event of a load.
struct Step {
  enum Kind { action, started, request, response, committed, finished, failed, refused_failure, process_gone } kind;
  std::string uri;
};

struct LoadCase {
  const char* name;
  std::vector<std::string> hook_refuses;
  std::vector<std::string> rule_refuses;
  std::vector<Step> steps;
  // What the window does: the verdicts of actions and responses ("allow",
  // "cancel"), "stop" for a request the window stops, the phases reported
  // ("abandoned", "failed", "finished").
  std::vector<std::string> outcome;
  std::vector<std::string> asked;  // what the hook was asked, in order
  std::string document;            // the document shown at the end
};

class TopFrameLoadsTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(TopFrameLoadsTest, AsksOnceAndEndsAsTheEngineSaid) {
  const auto& c = GetParam();
  std::vector<std::string> asked;
  const auto contains = [](const std::vector<std::string>& list, const std::string& uri) {
    return std::find(list.begin(), list.end(), uri) != list.end();
  };
  TopFrameLoads loads(
      [&](const std::string& uri) {
        asked.push_back(uri);
        return contains(c.hook_refuses, uri) ? NavigationVerdict::cancel : NavigationVerdict::allow;
      },
      [&](const std::string& uri) { return !contains(c.rule_refuses, uri); });
  const auto verdict = [](NavigationVerdict v) { return v == NavigationVerdict::allow ? "allow" : "cancel"; };
  const auto phase = [](PageLoadPhase p) { return p == PageLoadPhase::abandoned ? "abandoned" : "failed"; };
  std::vector<std::string> outcome;
  for (const auto& step : c.steps) {
    switch (step.kind) {
      case Step::action: outcome.emplace_back(verdict(loads.navigation_action(step.uri))); break;
      case Step::started: loads.load_started(); break;
      case Step::request:
        if (loads.request_seen(step.uri)) {
          outcome.emplace_back("stop");
        }
        break;
      case Step::response: outcome.emplace_back(verdict(loads.response(step.uri))); break;
      case Step::committed: loads.committed(step.uri); break;
      case Step::finished:
        if (loads.finished()) {
          outcome.emplace_back("finished");
        }
        break;
      case Step::failed:
      case Step::refused_failure:
        if (const auto p = loads.failed(step.kind == Step::refused_failure, false)) {
          outcome.emplace_back(phase(*p));
        }
        break;
      case Step::process_gone: loads.process_gone(); break;
    }
  }
  EXPECT_EQ(outcome, c.outcome);
  EXPECT_EQ(asked, c.asked);
  EXPECT_EQ(loads.document_uri(), c.document);
}

const std::string app = "https://kestrune.com/dashboard";
const std::string next = "https://kestrune.com/dashboard/websites/a/inbox";
const std::string outside = "https://cdn.example/file.zip";
const std::string data = "data:text/html,<p>x</p>";

INSTANTIATE_TEST_SUITE_P(
    Loads, TopFrameLoadsTest,
    ::testing::Values(
        LoadCase{"an_app_page_loads",
                 {},
                 {},
                 {{Step::action, app},
                  {Step::started, ""},
                  {Step::request, app},
                  {Step::response, app},
                  {Step::committed, app},
                  {Step::finished, ""}},
                 {"allow", "allow", "finished"},
                 {app},
                 app},
        // The guard holds the redirect back; the load fails on its address
        // and is given up: the page that was there stays.
        LoadCase{"a_redirect_to_a_refused_host",
                 {},
                 {outside},
                 {{Step::started, ""},
                  {Step::committed, app},
                  {Step::finished, ""},
                  {Step::started, ""},
                  {Step::request, next},
                  {Step::request, outside},
                  {Step::refused_failure, ""}},
                 {"finished", "abandoned"},
                 {next, outside},
                 app},
        // No request reaches the guard: the response is where it is decided.
        LoadCase{"a_data_url_without_a_guard_message",
                 {data},
                 {},
                 {{Step::action, data}, {Step::started, ""}, {Step::response, data}, {Step::failed, ""}},
                 {"allow", "cancel", "abandoned"},
                 {data},
                 ""},
        LoadCase{"about_blank_is_never_asked",
                 {"about:blank"},
                 {},
                 {{Step::action, "about:blank"},
                  {Step::started, ""},
                  {Step::response, "about:blank"},
                  {Step::committed, "about:blank"},
                  {Step::finished, ""}},
                 {"allow", "allow", "finished"},
                 {},
                 "about:blank"},
        // The hook refuses what the rule allows: the window stops the load,
        // and the document shown before stays.
        LoadCase{"a_hook_refusal_after_a_commit",
                 {next},
                 {},
                 {{Step::started, ""},
                  {Step::request, app},
                  {Step::committed, app},
                  {Step::finished, ""},
                  {Step::started, ""},
                  {Step::request, next},
                  {Step::failed, ""}},
                 {"finished", "stop", "abandoned"},
                 {app, next},
                 app},
        LoadCase{"a_load_that_gets_no_answer_failed",
                 {},
                 {},
                 {{Step::started, ""}, {Step::request, app}, {Step::failed, ""}},
                 {"failed"},
                 {app},
                 ""},
        // A page's own request for the address it shows is no navigation.
        LoadCase{"requests_outside_a_load_are_the_pages_own", {app}, {app}, {{Step::request, app}}, {}, {}, ""},
        LoadCase{"other_schemes_are_asked_before_they_are_tried",
                 {"file:///etc/passwd"},
                 {},
                 {{Step::action, "file:///etc/passwd"}, {Step::action, "mailto:a@b.c"}},
                 {"cancel", "allow"},
                 {"file:///etc/passwd", "mailto:a@b.c"},
                 ""},
        LoadCase{"the_document_goes_with_its_process",
                 {},
                 {},
                 {{Step::started, ""}, {Step::committed, app}, {Step::process_gone, ""}, {Step::failed, ""}},
                 {"failed"},
                 {},
                 ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace shellkit
