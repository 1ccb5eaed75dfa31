// url-parse: reads JSON lines {"input": ..., "base": ... or null} on stdin and
// writes one JSON line per request with what the URL parser makes of it, in the
// field names of the web-platform-tests URL data, or {"failure": true}.
// A line that is not a valid request gets {"error": "..."}.

#include <iostream>
#include <string>

#include "tools/url_parse_io.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto request = url_parse_io::parse_request(line);
    nlohmann::ordered_json out;
    if (request) {
      out = url_parse_io::reply(url_parse_io::resolve(*request));
    } else {
      out["error"] = request.error();
    }
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return std::cout.good() ? 0 : 1;
}
