#pragma once
// One HTTPS GET with libcurl (opened on first use), bounded in every way an
// outside server could stretch it: https only (redirects too, and only a few
// of them), TLS verification always on, a connect time-out, a low-speed
// limit, a deadline for the whole transfer, and a cap on the body.
//
// Threading: any thread; each call has its own handle. It blocks until the
// transfer ends, so call it off the UI thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shellkit::services::update {

struct HttpsLimits {
  std::chrono::seconds connect_timeout{30};
  // A transfer slower than low_speed_bytes per second for low_speed_time ends.
  std::chrono::seconds low_speed_time{30};
  long low_speed_bytes = 1024;
  std::size_t max_body = 1 << 20;
  // The whole transfer, redirects included, ends after `deadline`. With a
  // deadline_rate (bytes per second) it may take longer, as long as the
  // size the server announces (Content-Length) needs at that rate (without
  // an announced size, as long as max_body needs); but never longer than
  // `longest`, whatever the size.
  std::chrono::seconds deadline{60};
  std::uint64_t deadline_rate = 0;
  std::chrono::seconds longest{300};
  long max_redirects = 5;
  // Certificate authorities to trust instead of the system's; empty: the system's.
  std::filesystem::path ca_file;
};

struct HttpsResponse {
  long status = 0;
  std::string body;
};

// Any status that arrives is a response (the caller judges it); an error is
// a transfer that did not complete, with libcurl's reason.
// How long a transfer of `announced` bytes (0: not announced) may take.
std::chrono::milliseconds transfer_deadline(const HttpsLimits& limits, std::uint64_t announced);

std::expected<HttpsResponse, std::string> https_get(const std::string& url, std::string_view accept,
                                                    std::string_view user_agent, const HttpsLimits& limits);

}  // namespace shellkit::services::update
