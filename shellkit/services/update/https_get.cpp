#include "shellkit/services/update/https_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "shellkit/support/shared_library.h"

namespace shellkit::services::update {

namespace {

// libcurl is opened on the first request rather than linked: with what it
// pulls in (a second TLS library, SSH, LDAP, RTMP) it cost every start of the
// program about 20 ms and 3 MiB, and only update checks use it.
struct Curl {
  // decltype takes each pointer type from curl.h without using the symbol, so calls are
  // type-checked and nothing needs linking.
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library's name as the run-time package installs it (the soname).
constexpr char curl_soname[] = "libcurl.so.4";

// Opens the library and starts it, once per process; the library stays.
std::expected<const Curl*, std::string> curl() {
  static support::LibraryFunctions<Curl> loaded;
  return loaded.get("libcurl", curl_soname, [](void* library, Curl& f) -> std::string {
    using support::find_function;
    const bool found = find_function(library, "curl_global_init", f.global_init) &&
                       find_function(library, "curl_easy_init", f.easy_init) &&
                       find_function(library, "curl_easy_setopt", f.easy_setopt) &&
                       find_function(library, "curl_easy_perform", f.easy_perform) &&
                       find_function(library, "curl_easy_getinfo", f.easy_getinfo) &&
                       find_function(library, "curl_easy_cleanup", f.easy_cleanup) &&
                       find_function(library, "curl_easy_strerror", f.easy_strerror) &&
                       find_function(library, "curl_slist_append", f.slist_append) &&
                       find_function(library, "curl_slist_free_all", f.slist_free_all);
    if (!found) {
      return "libcurl lacks a function this program uses";
    }
    return f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK ? "libcurl cannot start" : "";
  });
}

// Links collect to the response body; over records that the cap, not the network, ended the
// transfer.
struct Sink {
  std::string* body;
  std::size_t max;
  bool over = false;
};

// The transfer's clock, for the deadline that grows with the announced size.
struct Clock {
  const HttpsLimits* limits;
  std::chrono::steady_clock::time_point start;
  bool late = false;
};

// libcurl calls this at least once a second while a transfer runs, data or
// not; a non-zero answer ends the transfer.
int watch_deadline(void* user, curl_off_t download_total, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto* clock = static_cast<Clock*>(user);
  // A total of zero means no size is known yet, and transfer_deadline then falls back to max_body.
  const auto announced = download_total > 0 ? static_cast<std::uint64_t>(download_total) : 0;
  if (std::chrono::steady_clock::now() - clock->start > transfer_deadline(*clock->limits, announced)) {
    clock->late = true;
    return 1;
  }
  return 0;
}

// No exception may leave this callback into libcurl; std::string::append
// only throws on exhaustion, which the cap rules out.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  // Checked before appending, so the body never exceeds max: with max 10 and 8 bytes held, a chunk
  // of 2 fits and a chunk of 3 is refused whole.
  if (sink->body->size() + bytes > sink->max) {
    sink->over = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, bytes);
  return bytes;
}

}  // namespace

std::chrono::milliseconds transfer_deadline(const HttpsLimits& limits, std::uint64_t announced) {
  const std::chrono::milliseconds ceiling = limits.longest;
  const std::chrono::milliseconds floor = std::min<std::chrono::milliseconds>(limits.deadline, ceiling);
  if (limits.deadline_rate == 0) {
    return floor;
  }
  const std::uint64_t size = announced > 0 ? announced : limits.max_body;
  // Whole seconds first, so that a size announced near 2^64 cannot overflow.
  if (size / limits.deadline_rate >= static_cast<std::uint64_t>(ceiling.count()) / 1000) {
    return ceiling;
  }
  const auto scaled = std::chrono::milliseconds(size / limits.deadline_rate * 1000 +
                                                size % limits.deadline_rate * 1000 / limits.deadline_rate);
  return std::clamp(scaled, floor, ceiling);
}

std::expected<HttpsResponse, std::string> https_get(const std::string& url, std::string_view accept,
                                                    std::string_view user_agent, const HttpsLimits& limits) {
  const auto library = curl();
  if (!library) {
    return std::unexpected(library.error());
  }
  const Curl& c = **library;
  const auto cleanup = [&c](CURL* handle) { c.easy_cleanup(handle); };
  const auto free_list = [&c](curl_slist* list) { c.slist_free_all(list); };
  std::unique_ptr<CURL, decltype(cleanup)> handle(c.easy_init(), cleanup);
  if (!handle) {
    return std::unexpected("libcurl cannot make a handle");
  }
  std::unique_ptr<curl_slist, decltype(free_list)> headers(nullptr, free_list);
  // slist_append copies the text, and the list must stay alive until the transfer ends, hence the
  // owning pointer.
  const std::string accept_header = "Accept: " + std::string(accept);
  curl_slist* list = c.slist_append(nullptr, accept_header.c_str());
  if (list == nullptr) {
    return std::unexpected("libcurl cannot make a header list");
  }
  headers.reset(list);

  HttpsResponse response;
  Sink sink{&response.body, limits.max_body};
  // The clock starts before connecting, so connection time and redirects count against the
  // deadline.
  Clock clock{&limits, std::chrono::steady_clock::now()};
  // A string_view need not end in NUL, but libcurl expects a C string.
  const std::string agent(user_agent);
  const std::string ca_file = limits.ca_file.string();
  CURL* h = handle.get();
  bool set = c.easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
  // After one refusal the remaining options are skipped and nothing is sent. A library that does
  // not know this option therefore yields an error, not a request without the protocol limit.
  set = set && c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!ca_file.empty()) {
    set = set && c.easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str()) == CURLE_OK;
    // Clears the default certificate directory, which would otherwise be consulted beside ca_file.
    set = set && c.easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  set = set && c.easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count())) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count())) == CURLE_OK;
  // Stops a body announced as too large before it is read; collect enforces the cap when no size
  // is announced.
  set = set && c.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body)) == CURLE_OK;
  // The longest the transfer may take at all; the progress callback holds it
  // to what the announced size allows.
  const auto longest = transfer_deadline(limits, 0);
  // Larger announced sizes are refused above, so the deadline for max_body is the upper bound for
  // every accepted size.
  set = set && c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(longest.count())) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watch_deadline) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_XFERINFODATA, &clock) == CURLE_OK;
  // Without this libcurl would not call watch_deadline at all.
  set = set && c.easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  // Keeps libcurl from using signals for time-outs, which matters because calls may come from any
  // thread.
  set = set && c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK;
  set = set && c.easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  if (!set) {
    return std::unexpected("libcurl refused an option");
  }

  const CURLcode result = c.easy_perform(h);
  // The flags come first because libcurl reports a stop by collect merely as a write error and one
  // by watch_deadline as an aborted callback.
  if (sink.over || result == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected("the response is larger than " + std::to_string(limits.max_body) + " bytes");
  }
  if (clock.late || result == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected("the transfer took too long: " + std::string(c.easy_strerror(result)));
  }
  if (result != CURLE_OK) {
    return std::unexpected(std::string("the request failed: ") + c.easy_strerror(result));
  }
  // An HTTP error such as 404 also arrives here as a response; after redirects, the status is that
  // of the last one.
  c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace shellkit::services::update
