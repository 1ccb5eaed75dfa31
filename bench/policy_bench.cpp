// The hot rules of every navigation and every page call: the navigation
// verdict and the access check.

#include <benchmark/benchmark.h>

#include "shellkit/access/access.h"
#include "src/offline/policy.h"
#include "src/settings.h"

namespace {

using shellkit::url::Url;

// The URL is parsed once, on the first call, and kept for the whole run, so the benchmarks that
// borrow it do not time parsing.
const Url& app_url() {
  static const Url url = *Url::parse("https://kestrune.com/dashboard/websites/acme-shop/inbox?tab=open#m42");
  return url;
}

void navigation_verdict(benchmark::State& state) {
  const Url& url = app_url();
  for (auto _ : state) {
    bool allowed = kestrune::offline::navigation_is_allowed(url);
    bool document = kestrune::offline::is_app_document(url);
    // Marking both results as used keeps the compiler from dropping the calls as dead code.
    benchmark::DoNotOptimize(allowed);
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(navigation_verdict);

// The verdict as the navigation hook makes it: parse the engine's text first.
void navigation_verdict_from_text(benchmark::State& state) {
  const std::string text = app_url().href();
  for (auto _ : state) {
    auto url = Url::parse(text);
    bool allowed = url && kestrune::offline::navigation_is_allowed(*url);
    benchmark::DoNotOptimize(allowed);
  }
}
BENCHMARK(navigation_verdict_from_text);

void navigation_verdict_data_url(benchmark::State& state) {
  // The marker sits behind 3,000 filler characters, so this URL is far longer than the one from
  // app_url. It is built before the loop and its parsing is not timed.
  const Url url =
      *Url::parse("data:text/html;charset=utf-8," + std::string(3000, 'a') + kestrune::offline::full_offline_marker());
  for (auto _ : state) {
    bool allowed = kestrune::offline::navigation_is_allowed(url);
    benchmark::DoNotOptimize(allowed);
  }
}
BENCHMARK(navigation_verdict_data_url);

void access_check(benchmark::State& state) {
  const auto settings = kestrune::make_settings();
  const auto& capability = settings->capability;
  const Url& page = app_url();
  for (auto _ : state) {
    // The request is built inside the loop, so its cost is part of the figure. The standing is
    // spelled out because AccessRequest defaults to superseded, which check_access refuses.
    auto verdict = shellkit::check_access(capability, {"desktop_notification_send", "torn-acme", &page, std::nullopt,
                                                       shellkit::DocumentStanding::current});
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(access_check);

void access_check_refused(benchmark::State& state) {
  const auto settings = kestrune::make_settings();
  const auto& capability = settings->capability;
  // Host names are compared whole, so a remote context for kestrune.com does not admit
  // accounts.kestrune.com. A refused call also pays for building its refusal text.
  const Url page = *Url::parse("https://accounts.kestrune.com/signin");
  for (auto _ : state) {
    auto verdict = shellkit::check_access(
        capability, {"desktop_notification_send", "main", &page, std::nullopt, shellkit::DocumentStanding::current});
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(access_check_refused);

}  // namespace

BENCHMARK_MAIN();
