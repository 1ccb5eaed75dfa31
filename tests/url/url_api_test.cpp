// The parts of the URL API that the web-platform-tests data does not reach:
// host kinds and typed accessors, strict domain to ASCII, the host parser's
// opaque mode, the public percent-encoding helpers and the url-parse protocol.

#include <gtest/gtest.h>

#include <string>

#include "shellkit/url/percent_encoding.h"
#include "shellkit/url/url.h"
#include "tools/url_parse_io.h"

namespace {

using namespace shellkit::url;

TEST(UrlApi, HostKindsAndTypedAccessors) {
  struct Case {
    const char* input;
    HostKind kind;
    std::optional<std::string_view> host;
    // A port equal to the scheme's default is dropped, so 443 on https gives no value, but an
    // explicit 0 is kept.
    std::optional<std::uint16_t> port;
    bool opaque_path;
    bool special;
  };
  const Case cases[] = {
      {"https://Kestrune.com:8443/x", HostKind::domain, "kestrune.com", 8443, false, true},
      {"https://kestrune.com:443/x", HostKind::domain, "kestrune.com", std::nullopt, false, true},
      {"http://0x7f.1/", HostKind::ipv4, "127.0.0.1", std::nullopt, false, true},
      {"http://[0:0::1]:0/", HostKind::ipv6, "[::1]", 0, false, true},
      {"sc://Host:1/", HostKind::opaque, "Host", 1, false, false},
      {"sc://", HostKind::empty, "", std::nullopt, false, false},
      {"file://localhost/x", HostKind::empty, "", std::nullopt, false, true},
      {"sc:/x", HostKind::none, std::nullopt, std::nullopt, false, false},
      {"mailto:a@b", HostKind::none, std::nullopt, std::nullopt, true, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.input);
    const auto url = Url::parse(test.input);
    // The checks below dereference the result, so a row that fails to parse ends the test here.
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->host_kind(), test.kind);
    EXPECT_EQ(url->host_text(), test.host);
    EXPECT_EQ(url->port_number(), test.port);
    EXPECT_EQ(url->has_opaque_path(), test.opaque_path);
    EXPECT_EQ(url->is_special(), test.special);
  }
}

TEST(UrlApi, BaseGivenAsText) {
  // The base path ends in a slash, so its last directory is "acme", and ".." removes just that
  // one.
  const auto url = Url::parse("../inbox?tab=open", std::string_view("https://kestrune.com/dashboard/websites/acme/"));
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "https://kestrune.com/dashboard/websites/inbox?tab=open");
  EXPECT_EQ(url->scheme(), "https");
  // Equality holds between parsed URLs, so the upper-case host in the text makes no difference.
  EXPECT_EQ(*url, *Url::parse("https://KESTRUNE.com/dashboard/websites/inbox?tab=open"));
  EXPECT_FALSE(Url::parse("inbox", std::string_view("not a url")).has_value());
}

// Lenient mode lets through names that DNS would refuse, and strict mode turns those into no
// value. A space or an empty result fails in both.
TEST(UrlApi, DomainToAsciiLenientAndStrict) {
  struct Case {
    const char* domain;
    std::optional<std::string> lenient;
    std::optional<std::string> strict;
  };
  // One character over the 63 that DNS allows in a label.
  const std::string label64(64, 'a');
  const Case cases[] = {
      {"Bücher.de", "xn--bcher-kva.de", "xn--bcher-kva.de"},
      {"KESTRUNE.com", "kestrune.com", "kestrune.com"},
      {"-x.com", "-x.com", std::nullopt},  // CheckHyphens
      {"ab--c.com", "ab--c.com", std::nullopt},
      {"a..b", "a..b", std::nullopt},        // VerifyDnsLength: empty label
      {"a_b.com", "a_b.com", std::nullopt},  // UseSTD3ASCIIRules
      {"xn--a.com", "xn--a.com", std::nullopt},
      {"a b.com", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"\xC2\xAD", std::nullopt, std::nullopt},  // only an ignored code point: empty
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.domain);
    EXPECT_EQ(domain_to_ascii(test.domain), test.lenient);
    EXPECT_EQ(domain_to_ascii(test.domain, true), test.strict);
  }
  EXPECT_EQ(domain_to_ascii(label64 + ".com"), label64 + ".com");
  EXPECT_EQ(domain_to_ascii(label64 + ".com", true), std::nullopt);
}

TEST(UrlApi, ParseHostModes) {
  EXPECT_EQ(parse_host("Ex%41mple.com"), "example.com");
  // Opaque mode neither decodes escapes nor lowers case; the default mode does both, turning %41
  // into "A" and then "a".
  EXPECT_EQ(parse_host("Ex%41mple.com", true), "Ex%41mple.com");
  EXPECT_EQ(parse_host("ü", true), "%C3%BC");
  EXPECT_EQ(parse_host("a b", true), std::nullopt);
  // A leading 0 means octal and 0x means hexadecimal: 0300 is 192 and 0xA is 10.
  EXPECT_EQ(parse_host("0300.168.0xA.1"), "192.168.10.1");
  // Brackets select the IPv6 parser even in opaque mode. The dotted tail is packed into two
  // groups: 192.168 is c0a8 and 0.1 is 1.
  EXPECT_EQ(parse_host("[::ffff:192.168.0.1]", true), "[::ffff:c0a8:1]");
  EXPECT_EQ(parse_host("1.2.3.256"), std::nullopt);
  EXPECT_EQ(parse_host("[::1"), std::nullopt);
}

TEST(UrlApi, PercentEncodingHelpers) {
  EXPECT_EQ(percent_encode("a b&c=d/é?", EncodeSet::component), "a%20b%26c%3Dd%2F%C3%A9%3F");
  EXPECT_EQ(percent_encode("!'()~*-._", EncodeSet::component), "!'()~*-._");
  // The form set also escapes !'()~, which the component set above leaves alone.
  EXPECT_EQ(percent_encode("!'()~*-._", EncodeSet::form_urlencoded), "%21%27%28%29%7E*-._");
  EXPECT_EQ(percent_encode("a/b?c#d", EncodeSet::path), "a/b%3Fc%23d");
  // A percent sign without two hex digits after it is copied as it stands, so "%zz" and "%4"
  // survive while the valid escapes around them are decoded.
  EXPECT_EQ(percent_decode("%41%zz%4%c3%a9"), "A%zz%4é");
  EXPECT_TRUE(in_encode_set('\'', EncodeSet::special_query));
  EXPECT_FALSE(in_encode_set('\'', EncodeSet::query));
}

TEST(UrlParseIo, LoneSurrogateEscapesBecomeReplacementCharacters) {
  struct Case {
    const char* json_text;
    const char* input;
  };
  // Only a high surrogate followed directly by a low one forms a character; in the reverse order
  // each becomes its own U+FFFD. The last row is not a raw literal because it needs a real 0xFF
  // byte.
  const Case cases[] = {
      {R"({"input": "a\uD800b", "base": null})", "a\uFFFDb"},
      {R"({"input": "a\uDC00\uD800", "base": null})", "a\uFFFD\uFFFD"},
      {R"({"input": "\uD83D\uDE00", "base": null})", "\U0001F600"},
      {R"({"input": "\\uD800", "base": null})", "\\uD800"},  // an escaped backslash, not an escape
      {"{\"input\": \"a\xFF\", \"base\": null}", "a\uFFFD"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.json_text);
    const auto request = url_parse_io::parse_request(test.json_text);
    ASSERT_TRUE(request.has_value()) << request.error();
    EXPECT_EQ(request->input, test.input);
    EXPECT_FALSE(request->base.has_value());
  }
  EXPECT_FALSE(url_parse_io::parse_request(R"({"input": 1})").has_value());
  EXPECT_FALSE(url_parse_io::parse_request("not json").has_value());
}

TEST(UrlParseIo, RepliesUseWptFieldNames) {
  const auto request = url_parse_io::parse_request(R"({"input": "x?y#z", "base": "https://a.example:8080/b/c"})");
  ASSERT_TRUE(request.has_value());
  // "x" replaces the last segment of the base path, so /b/c becomes /b/x.
  const auto reply = url_parse_io::reply(url_parse_io::resolve(*request));
  // Comparing the dumped text pins the order of the fields as well as their values.
  EXPECT_EQ(reply.dump(),
            R"({"href":"https://a.example:8080/b/x?y#z","origin":"https://a.example:8080","protocol":"https:",)"
            R"("username":"","password":"","host":"a.example:8080","hostname":"a.example","port":"8080",)"
            R"("pathname":"/b/x","search":"?y","hash":"#z"})");
  EXPECT_EQ(url_parse_io::reply(std::nullopt).dump(), R"({"failure":true})");
}

}  // namespace
