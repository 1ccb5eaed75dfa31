// The sign-in callback's request rules: the start event's request id, the
// secrets, percent-decoding, the request target and query, and validity.

#include <gtest/gtest.h>

#include <set>

#include "shellkit/support/random_hex.h"
#include "shellkit/url/percent_encoding.h"
#include "src/auth/callback_request.h"
#include "src/auth/challenge.h"
#include "src/auth/start_request.h"

namespace {

using namespace kestrune::auth;
using namespace std::string_literals;

TEST(AuthStartRequest, RequestIdTable) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"requestId":"r1"})", "r1"},
      {R"({"requestId":"abc","other":1})", "abc"},
      {R"({"requestId":""})", ""},
      {"null", ""},
      {"{}", ""},
      {R"({"requestId":5})", ""},
      {R"({"requestId":null})", ""},
      {R"({"requestId":["r1"]})", ""},
      {R"(["r1"])", ""},
      {R"("r1")", ""},
      {"not json", ""},
      {"", ""},
      {R"({"requestId":"r1")", ""},
      {"{\"requestId\":\"\xff\"}", ""},
  };
  for (const auto& [payload, id] : cases) {
    EXPECT_EQ(auth_request_id(payload), id) << payload;
  }
}

TEST(AuthSecrets, RandomHexIsFreshLowerCaseHex) {
  for (const std::size_t bytes : {32u, 16u}) {  // a sign-in's secrets, the offline page's mark
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
      const std::string value = bytes == 32 ? shellkit::random_hex() : shellkit::random_hex(bytes);
      ASSERT_EQ(value.size(), 2 * bytes);
      EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << value;
      seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 100u);
  }
}

TEST(AuthSecrets, ChallengeIsHexSha256OfTheVerifierText) {
  // Known SHA-256 digests (FIPS 180-2 examples and the empty input).
  EXPECT_EQ(challenge_for("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(challenge_for(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The verifier's 64 characters are hashed, not the bytes they spell.
  EXPECT_EQ(challenge_for(std::string(64, '0')), "60e05bd1b195af2f94112fa7197a5c88289058840ce7c6df9693756bc6250f55");
}

TEST(AuthPercentDecode, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "abc"},
      {"a%20b+c", "a b c"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"x%4", "x%4"},
      {"%", "%"},
      {"%41%42", "AB"},
      {"%+4", "% 4"},
      {"%%41", "%A"},
      {"%4g", "%4g"},
      {"%c3%B3", "\xc3\xb3"},      // ó, either case of hex digit
      {"%ff", "\xef\xbf\xbd"},     // not UTF-8: U+FFFD
      {"a%00b", "a\0b"s},          // a NUL byte is kept
      {"\xff", "\xef\xbf\xbd"},    // raw invalid byte too
      {"%e2%82", "\xef\xbf\xbd"},  // truncated sequence: one U+FFFD
      {"++", "  "},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(shellkit::url::form_urlencoded_decode(in), out) << in;
  }
}

TEST(AuthCallbackRequest, TargetTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"GET /callback?code=1 HTTP/1.1\r\nHost: x\r\n\r\n", "/callback?code=1"},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "/favicon.ico"},
      {"", ""},
      {"GET\r\n", ""},
      {"GET /a", "/a"},                      // no line end: the whole text is the first line
      {"  GET \t /a  HTTP/1.1", "/a"},       // any run of white space separates
      {"GET\xe3\x80\x80/a HTTP/1.1", "/a"},  // U+3000 is white space too
      {"\r\nGET /a HTTP/1.1", ""},           // the first line is empty
      {"GET /a\nHost: /b", "/a"},
      {"POST /x?y HTTP/9", "/x?y"},  // method and version are not checked
      {"GET /\xff?a HTTP/1.1", "/\xef\xbf\xbd?a"},
  };
  for (const auto& [request, target] : cases) {
    EXPECT_EQ(request_target(request), target) << request;
  }
}

TEST(AuthCallbackRequest, QueryAndValidityTable) {
  const std::string s(64, 'a');
  const std::string other(64, 'b');
  struct Case {
    std::string request;
    std::optional<std::string> code;
    std::optional<std::string> state;
    bool valid;
  };
  const Case cases[] = {
      {"GET /callback?code=abc&state=" + s + " HTTP/1.1\r\n", "abc", s, true},
      {"GET /callback?state=" + s + "&code=abc HTTP/1.1\r\n", "abc", s, true},
      {"GET /callback?code=abc&state=" + other + " HTTP/1.1\r\n", "abc", other, false},  // wrong state
      {"GET /callback?code=abc&state=" + s + "0 HTTP/1.1\r\n", "abc", s + "0", false},   // longer state
      {"GET /callback?code=abc&state= HTTP/1.1\r\n", "abc", "", false},
      {"GET /callback?code=abc HTTP/1.1\r\n", "abc", std::nullopt, false},
      {"GET /callback?state=" + s + " HTTP/1.1\r\n", std::nullopt, s, false},
      {"GET /callback?code=&state=" + s + " HTTP/1.1\r\n", "", s, true},           // empty code counts
      {"GET /callback?code=1&code=2&state=" + s + " HTTP/1.1\r\n", "2", s, true},  // the last wins
      {"GET /callback?code=a%20b+c&state=" + s + " HTTP/1.1\r\n", "a b c", s, true},
      {"GET /callback?code=x&state=%61" + s.substr(1) + " HTTP/1.1\r\n", "x", s, true},  // state decoded too
      {"GET /favicon.ico HTTP/1.1\r\n", std::nullopt, std::nullopt, false},
      {"GET /callback HTTP/1.1\r\n", std::nullopt, std::nullopt, false},  // no "?"
      {"", std::nullopt, std::nullopt, false},
      {"GET /callback?code&state HTTP/1.1\r\n", std::nullopt, std::nullopt, false},  // no "="
      {"GET /callback?Code=1&STATE=" + s + " HTTP/1.1\r\n", std::nullopt, std::nullopt, false},
      {"GET /callback?co%64e=1&state=" + s + " HTTP/1.1\r\n", std::nullopt, s, false},  // keys not decoded
      {"GET /callback?code=a=b&state=" + s + "&& HTTP/1.1\r\n", "a=b", s, true},
      {"GET /x?a?code=1&state=" + s + " HTTP/1.1\r\n", std::nullopt, s, false},  // the key is "a?code"
      {"GET /x?code=1?&state=" + s + " HTTP/1.1\r\n", "1?", s, true},
      {"GET /callback?code=1&state=" + s + "\r\n", "1", s, true},  // no version needed
      {"GET /callback?code=1&state=" + s.substr(0, 63) + "\xff HTTP/1.1\r\n", "1", s.substr(0, 63) + "\xef\xbf\xbd",
       false},
      {"GET /callback?code=1\0&state="s + s + " HTTP/1.1\r\n", "1\0"s, s, true},
  };
  for (const auto& c : cases) {
    const CallbackQuery query = read_callback_query(c.request);
    EXPECT_EQ(query.code, c.code) << c.request;
    EXPECT_EQ(query.state, c.state) << c.request;
    EXPECT_EQ(is_valid_callback(query, s), c.valid) << c.request;
  }
}

TEST(AuthCallbackRequest, RequestLineComplete) {
  EXPECT_FALSE(request_line_complete(""));
  EXPECT_FALSE(request_line_complete("GET /callback?code=1"));
  EXPECT_TRUE(request_line_complete("GET /\n"));
  EXPECT_TRUE(request_line_complete("\n"));
}

}  // namespace
