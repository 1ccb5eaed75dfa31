/*
 * Builds the offline page by filling a one-line HTML template with texts in the UI language and
 * the address to retry, then percent-encodes it into a data: URL. offline_message_now chooses what
 * the page says, and show_offline builds the URL, navigates the window to it and records the
 * retried address under the window's label. offline_retry_target reads that record back, but only
 * while the window's own URL still carries the process's marker.
 */
#include "src/offline/page.h"

#include <map>

#include <nlohmann/json.hpp>

#include "shellkit/app/app.h"
#include "shellkit/url/url.h"
#include "src/offline/policy.h"
#include "src/texts/page_texts.h"

namespace kestrune {

// The page template, one line of HTML with @NAME@ placeholders.
extern const std::string_view offline_page_template;

namespace offline {

namespace {

struct Texts {
  const char* lang;
  const char* message;
  const char* button;
};

const LocalizedText& message_text(OfflineMessage message) {
  // no_internet leaves the switch for the return below, which also catches a value outside the
  // enumerators.
  switch (message) {
    case OfflineMessage::not_answering: return texts::offline_not_answering;
    case OfflineMessage::page_stopped: return texts::offline_page_stopped;
    case OfflineMessage::no_internet: break;
  }
  return texts::offline_message;
}

Texts texts_for(UiLanguage language, OfflineMessage message) {
  return {texts::html_lang.in(language), message_text(message).in(language), texts::offline_retry.in(language)};
}

// A JSON string literal that is also safe inside a script element.
std::string script_literal(std::string_view text) {
  // Invalid UTF-8 becomes U+FFFD instead of throwing. Non-ASCII text stays as UTF-8 bytes,
  // matching the charset the data URL declares.
  const std::string literal =
      nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string safe;
  safe.reserve(literal.size());
  for (const char c : literal) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  // The search resumes after the inserted value, so a value that contains its own placeholder is
  // not expanded again. The placeholder must not be empty, or the loop would not end.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

bool is_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

OfflineMessage offline_message(OfflineCause cause, shellkit::NetworkState network) {
  if (network != shellkit::NetworkState::up) {
    return OfflineMessage::no_internet;
  }
  return cause == OfflineCause::crashed ? OfflineMessage::page_stopped : OfflineMessage::not_answering;
}

std::string offline_page_html(UiLanguage language, std::string_view retry_url, OfflineMessage message) {
  const Texts texts = texts_for(language, message);
  std::string page(offline_page_template);
  replace_all(page, "@LANG@", texts.lang);
  replace_all(page, "@MESSAGE@", script_literal(texts.message));
  replace_all(page, "@BUTTON@", script_literal(texts.button));
  // Put in bare, not as a script literal. Its letters, digits and hyphens are all unreserved, so
  // it survives percent-encoding and a plain search finds it in the finished URL.
  replace_all(page, "@MARKER@", full_offline_marker());
  // Last, so that nothing in the address is taken for a placeholder.
  replace_all(page, "@TARGET@", script_literal(retry_url));
  return page;
}

std::string offline_page_url(UiLanguage language, std::string_view retry_url, OfflineMessage message) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const std::string page = offline_page_html(language, retry_url, message);
  std::string url = "data:text/html;charset=utf-8,";
  // Worst case: each byte of the page becomes three characters.
  url.reserve(url.size() + page.size() * 3);
  for (const char ch : page) {
    // Unsigned, because a negative char would index outside hex. The byte 0xC3 gives 12 and 3,
    // hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      url += ch;
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 0xF];
    }
  }
  return url;
}

OfflineMessage offline_message_now(const shellkit::Window& window, OfflineCause cause) {
  const auto app = window.app();
  // With the app gone the network counts as unknown, so the message is no_internet whatever the
  // cause.
  return offline_message(cause, app ? app->network_state() : shellkit::NetworkState::unknown);
}

namespace {

// What each window's offline page retries, by label (UI thread only: the
// offline page is shown and asked about there).
std::map<std::string, std::string>& retry_targets() {
  static std::map<std::string, std::string> targets;
  return targets;
}

}  // namespace

void show_offline(const shellkit::Window& window, const std::string& retry_url, OfflineMessage message) {
  const auto url = shellkit::url::Url::parse(offline_page_url(ui_language(), retry_url, message));
  if (url) {
    retry_targets()[window.label()] = retry_url;
    (void)window.navigate(*url);
  }
}

std::optional<std::string> offline_retry_target(const shellkit::Window& window) {
  const auto shown = window.url();
  const auto it = retry_targets().find(window.label());
  // Entries stay in the map after the window has moved on, so a found label alone proves nothing;
  // the marker in the current URL decides.
  if (!shown || it == retry_targets().end() || shown->find(full_offline_marker()) == std::string::npos) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace offline
}  // namespace kestrune
