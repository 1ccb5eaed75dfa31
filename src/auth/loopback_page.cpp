/*
 * Builds the listener's answers as plain strings: page puts a message into a fixed HTML frame, and
 * loopback_response puts the HTTP head before it.
 */
#include "src/auth/loopback_page.h"

#include "src/texts/page_texts.h"

namespace kestrune::auth {

namespace {

// One line of HTML, no line breaks; the messages need no escaping.
std::string page(std::string_view lang, std::string_view message) {
  // Both arguments are copied in unchanged, so text taken from a request must not be passed here.
  std::string html = "<!doctype html><html lang=\"";
  html += lang;
  html +=
      "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Kestrune</title></head><body style=\"font-family:system-ui;display:flex;min-height:100vh;"
      "align-items:center;justify-content:center;margin:0;padding:2rem;text-align:center\"><p>";
  html += message;
  html += "</p></body></html>";
  return html;
}

}  // namespace

std::string loopback_done_html(UiLanguage language) {
  return page(texts::html_lang.in(language), texts::sign_in_done.in(language));
}

// Asks for the UI language on each call, so a change shows in the next answer.
std::string loopback_done_html() { return loopback_done_html(ui_language()); }

std::string loopback_ignored_html() { return page(texts::html_lang.in(UiLanguage::en), texts::sign_in_ignored); }

std::string loopback_response(std::string_view body) {
  std::string response =
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "Cache-Control: no-store\r\n"
      "Connection: close\r\n"
      "Content-Length: ";
  // size() counts bytes, as Content-Length requires: an "é" in UTF-8 adds 2.
  response += std::to_string(body.size());
  response += "\r\n\r\n";
  response += body;
  return response;
}

}  // namespace kestrune::auth
