#include "shellkit/services/update/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace shellkit::services::update {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Sink {
  std::string* body;
  std::size_t max;
  bool over = false;
};

// No exception may leave this callback into libcurl; std::string::append
// only throws on exhaustion, which the cap rules out.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->max) {
    sink->over = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, bytes);
  return bytes;
}

bool global_init() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code == CURLE_OK;
}

}  // namespace

std::expected<HttpsResponse, std::string> https_get(const std::string& url, std::string_view accept,
                                                    std::string_view user_agent, const HttpsLimits& limits) {
  if (!global_init()) {
    return std::unexpected("libcurl cannot start");
  }
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) {
    return std::unexpected("libcurl cannot make a handle");
  }
  std::unique_ptr<curl_slist, ListDeleter> headers;
  const std::string accept_header = "Accept: " + std::string(accept);
  curl_slist* list = curl_slist_append(nullptr, accept_header.c_str());
  if (list == nullptr) {
    return std::unexpected("libcurl cannot make a header list");
  }
  headers.reset(list);

  HttpsResponse response;
  Sink sink{&response.body, limits.max_body};
  const std::string agent(user_agent);
  const std::string ca_file = limits.ca_file.string();
  CURL* h = handle.get();
  bool set = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_MAXREDIRS, limits.max_redirects) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!ca_file.empty()) {
    set = set && curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str()) == CURLE_OK;
    set = set && curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  set = set && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count())) ==
                   CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count())) ==
                   CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body)) ==
                   CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect) == CURLE_OK;
  set = set && curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  if (!set) {
    return std::unexpected("libcurl refused an option");
  }

  const CURLcode result = curl_easy_perform(h);
  if (sink.over || result == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected("the response is larger than " + std::to_string(limits.max_body) + " bytes");
  }
  if (result != CURLE_OK) {
    return std::unexpected(std::string("the request failed: ") + curl_easy_strerror(result));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

}  // namespace shellkit::services::update
