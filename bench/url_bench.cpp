// URL parsing on the shapes the shell handles most: an app URL as a navigation
// target, a relative reference against the current page, an IDN host.

#include <benchmark/benchmark.h>

#include "shellkit/url/url.h"

namespace {

using shellkit::url::Url;

constexpr std::string_view APP_URL = "https://kestrune.com/dashboard/websites/acme-shop/inbox?tab=open#m42";

void parse_app_url(benchmark::State& state) {
  for (auto _ : state) {
    auto url = Url::parse(APP_URL);
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * APP_URL.size()));
  state.SetLabel(std::to_string(APP_URL.size()) + " bytes");
}
BENCHMARK(parse_app_url);

void parse_app_url_and_origin(benchmark::State& state) {
  for (auto _ : state) {
    auto url = Url::parse(APP_URL);
    auto origin = url->origin();
    benchmark::DoNotOptimize(origin);
  }
}
BENCHMARK(parse_app_url_and_origin);

void parse_relative(benchmark::State& state) {
  const auto base = Url::parse(APP_URL);
  for (auto _ : state) {
    auto url = Url::parse("../../other-shop/inbox?tab=closed#m7", &*base);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(parse_relative);

void parse_idn(benchmark::State& state) {
  for (auto _ : state) {
    auto url = Url::parse("https://bücher.example/straße?q=grüße");
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(parse_idn);

}  // namespace

BENCHMARK_MAIN();
