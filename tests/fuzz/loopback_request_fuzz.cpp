// Throws arbitrary bytes at what the sign-in listener reads from its port:
// the request target, the query split, percent-decoding and the validity
// check. Any input must come back as valid UTF-8 and never as a valid
// callback unless it carries the expected state.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shellkit/url/percent_encoding.h"
#include "shellkit/url/utf8.h"
#include "src/auth/callback_request.h"
#include "src/auth/loopback_listener.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view request = bytes.substr(0, kestrune::auth::max_request_bytes);
  const std::string expected(64, 'a');

  const std::string decoded = shellkit::url::form_urlencoded_decode(bytes);
  if (!shellkit::url::is_valid_utf8(decoded) || decoded.size() > 3 * bytes.size()) {
    std::abort();
  }
  const std::string target = kestrune::auth::request_target(request);
  if (!shellkit::url::is_valid_utf8(target)) {
    std::abort();
  }
  (void)kestrune::auth::request_line_complete(request);
  const auto query = kestrune::auth::read_callback_query(request);
  for (const auto* value : {&query.code, &query.state}) {
    if (*value && !shellkit::url::is_valid_utf8(**value)) {
      std::abort();
    }
  }
  if (kestrune::auth::is_valid_callback(query, expected) && (!query.code || query.state != expected)) {
    std::abort();
  }
  return 0;
}
