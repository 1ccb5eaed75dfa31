#pragma once
// The JSON-lines protocol of the url-parse tool, shared with the URL tests.
//
// A request is {"input": string, "base": string or null}; a reply carries the
// web-platform-tests field names (href, origin, protocol, username, password,
// host, hostname, port, pathname, search, hash) or {"failure": true}.

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/url/url.h"

namespace url_parse_io {

// Makes JSON text acceptable to nlohmann::json the way a JavaScript engine turns
// strings into USVStrings: escapes of lone UTF-16 surrogates become \uFFFD and
// ill-formed UTF-8 becomes U+FFFD. Paired surrogate escapes are kept.
std::string json_text_to_usv(std::string_view json_text);

struct Request {
  std::string input;
  std::optional<std::string> base;
};

// Reads one request line; the error text says what is wrong with it.
std::expected<Request, std::string> parse_request(std::string_view line);

// Parses the request's input against its base (a base that does not parse makes
// the whole request a failure, as `new URL(input, base)` throws).
std::optional<shellkit::url::Url> resolve(const Request& request);

nlohmann::ordered_json reply(const std::optional<shellkit::url::Url>& url);

}  // namespace url_parse_io
