// The sign-in listener's answers: exact bytes, and the length in bytes.

#include <gtest/gtest.h>

#include "src/auth/loopback_page.h"

namespace {

using kestrune::UiLanguage;
using namespace kestrune::auth;

// Builds the expected document apart from the code under test. Both arguments go in unescaped, and
// the tests compare the whole text, so a change to the markup of the real page has to be repeated
// here byte for byte.
std::string page(std::string_view lang, std::string_view message) {
  return std::string("<!doctype html><html lang=\"") + std::string(lang) +
         "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\"><title>Kestrune</title></head><body style=\"font-family:system-ui;display:flex;"
         "min-height:100vh;align-items:center;justify-content:center;margin:0;padding:2rem;text-align:center\">"
         "<p>" +
         std::string(message) + "</p></body></html>";
}

TEST(LoopbackPage, PagesByLanguage) {
  struct Case {
    std::string body;
    std::string expected;
    std::size_t bytes;
  };
  // The sizes are written out so that they check the length without relying on page(). The markup
  // around a message takes 326 bytes: "Ignored." adds 8 and gives 334, the English text adds 33
  // and gives 359.
  const Case cases[] = {
      {loopback_done_html(UiLanguage::en), page("en", "Done! Return to the Kestrune app."), 359},
      // "ó" is two bytes.
      {loopback_done_html(UiLanguage::pl), page("pl", "Gotowe! Wr\xc3\xb3\xc4\x87 do aplikacji Kestrune."), 363},
      // "å" is two bytes.
      {loopback_done_html(UiLanguage::sv), page("sv", "Klart! G\xc3\xa5 tillbaka till Kestrune-appen."), 366},
      {loopback_ignored_html(), page("en", "Ignored."), 334},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.body, c.expected);
    EXPECT_EQ(c.body.size(), c.bytes) << c.body;
    EXPECT_EQ(c.body.find('\n'), std::string::npos);
  }
}

TEST(LoopbackPage, ResponseBytes) {
  // Polish and Swedish matter here because Content-Length counts bytes. The Polish page has two
  // letters of two bytes each, so counting characters would announce 361 instead of 363 and cut
  // off the end of the page.
  for (const auto language : {UiLanguage::en, UiLanguage::pl, UiLanguage::sv}) {
    const std::string body = loopback_done_html(language);
    EXPECT_EQ(loopback_response(body),
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
              "Connection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // An empty body still gets its length of 0 and the blank line that ends the headers.
  EXPECT_EQ(loopback_response(""),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
            "Connection: close\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace
