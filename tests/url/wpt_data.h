#pragma once
// Loading the web-platform-tests URL data (tests/data/wpt-url) for the URL tests.

#include <nlohmann/json.hpp>

#include <string>

namespace url_test {

// Reads one of the data files; strings with lone surrogates become U+FFFD, as
// they do when the browser harness hands them to the URL parser.
nlohmann::json load_wpt_json(const std::string& file_name);

}  // namespace url_test
