/*
 * Turns one line of JSON into a URL parse result in JSON. parse_request repairs the text with
 * json_text_to_usv before parsing, since a lone surrogate escape would otherwise make
 * nlohmann::json reject the whole line. resolve then takes the checked Request, and reply turns
 * its optional Url into fields or a failure object. Bad requests travel as the error text of
 * std::expected, apart from URLs that fail to parse.
 */
#include "tools/url_parse_io.h"

#include "shellkit/url/hex_digit.h"
#include "shellkit/url/utf8.h"

namespace url_parse_io {
namespace {

// The value of four hex digits at text[i], or -1.
int hex4(std::string_view text, std::size_t i) {
  if (i + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const int digit = shellkit::url::hex_digit_value(text[k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(int v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(int v) { return v >= 0xDC00 && v <= 0xDFFF; }

}  // namespace

std::string json_text_to_usv(std::string_view json_text) {
  const std::string text = shellkit::url::to_valid_utf8(json_text);
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!in_string || c != '\\') {
      if (c == '"') in_string = !in_string;
      out += c;
      ++i;
      continue;
    }
    const int unit = i + 1 < text.size() && text[i + 1] == 'u' ? hex4(text, i + 2) : -1;
    if (unit < 0) {
      out.append(text, i, 2);  // any other escape, copied whole so an escaped quote stays escaped
      i += 2;
      continue;
    }
    if (is_high_surrogate(unit) && i + 12 <= text.size() && text[i + 6] == '\\' && text[i + 7] == 'u' &&
        is_low_surrogate(hex4(text, i + 8))) {
      out.append(text, i, 12);
      i += 12;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

std::expected<Request, std::string> parse_request(std::string_view line) {
  // The false argument turns off exceptions; a syntax error yields a discarded value instead.
  const auto json = nlohmann::json::parse(json_text_to_usv(line), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::unexpected("not a JSON object");
  const auto input = json.find("input");
  if (input == json.end() || !input->is_string()) return std::unexpected("\"input\" must be a string");
  Request request{input->get<std::string>(), std::nullopt};
  const auto base = json.find("base");
  if (base != json.end() && !base->is_null()) {
    if (!base->is_string()) return std::unexpected("\"base\" must be a string or null");
    request.base = base->get<std::string>();
  }
  return request;
}

std::optional<shellkit::url::Url> resolve(const Request& request) {
  if (request.base) return shellkit::url::Url::parse(request.input, std::string_view(*request.base));
  return shellkit::url::Url::parse(request.input);
}

nlohmann::ordered_json reply(const std::optional<shellkit::url::Url>& url) {
  // ordered_json keeps insertion order, so these assignments fix the field order of the output.
  nlohmann::ordered_json out;
  if (!url) {
    out["failure"] = true;
    return out;
  }
  out["href"] = url->href();
  out["origin"] = url->origin();
  out["protocol"] = url->protocol();
  out["username"] = url->username();
  out["password"] = url->password();
  out["host"] = url->host();
  out["hostname"] = url->hostname();
  out["port"] = url->port();
  out["pathname"] = url->pathname();
  out["search"] = url->search();
  out["hash"] = url->hash();
  return out;
}

}  // namespace url_parse_io
