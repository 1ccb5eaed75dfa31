// The generated offline page: its texts, its URL form and that the policy
// lets it through.

#include <gtest/gtest.h>

#include "src/offline/page.h"
#include "src/offline/policy.h"

namespace {

using namespace kestrune;

// Undoes percent-encoding so the page inside the URL can be compared with the HTML. For "%3C" it
// reads "3C" as hex 60, appends '<' and skips the two digits. A '%' with fewer than two characters
// after it is copied as it stands; two characters that are not hex would make stoi throw.
std::string decode(std::string_view url) {
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      out += static_cast<char>(std::stoi(std::string(url.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

TEST(OfflinePage, TextsPerLanguage) {
  struct Case {
    UiLanguage language;
    const char* lang;
    const char* message;
    const char* button;
  };
  const Case cases[] = {
      {UiLanguage::en, "en", "There is no internet.", "Try again"},
      {UiLanguage::pl, "pl", "Nie ma internetu.", "Spr\u00f3buj ponownie"},
      {UiLanguage::sv, "sv", "Det finns inget internet.", "F\u00f6rs\u00f6k igen"},
  };
  // The target has a query and a fragment, so the checks show that both reach the script's
  // variable whole.
  const std::string target = "https://kestrune.com/dashboard?x=1#top";
  for (const auto& c : cases) {
    const auto html = offline::offline_page_html(c.language, target);
    EXPECT_TRUE(html.starts_with(std::string("<!doctype html><html lang=\"") + c.lang + "\"><head>")) << html;
    EXPECT_NE(html.find(std::string("textContent=\"") + c.message + "\""), std::string::npos);
    EXPECT_NE(html.find(std::string("textContent=\"") + c.button + "\""), std::string::npos);
    EXPECT_NE(html.find("var target=\"" + target + "\";"), std::string::npos);
    EXPECT_NE(html.find("location.replace(target)"), std::string::npos);
    EXPECT_NE(html.find("setTimeout(retry,10000)"), std::string::npos);
    EXPECT_NE(html.find("<p id=\"body\"></p><button type=\"button\" id=\"retry\"></button><script>"),
              std::string::npos);
    // The marker sits in an HTML comment, so it is part of the document without being shown to the
    // user.
    EXPECT_TRUE(html.ends_with("</script><!--" + offline::full_offline_marker() + "--></body></html>"));
    EXPECT_EQ(html.find('\n'), std::string::npos);

    const auto url = offline::offline_page_url(c.language, target);
    EXPECT_TRUE(url.starts_with("data:text/html;charset=utf-8,"));
    // The view points into url, which outlives it, and starts just after the comma that ends the
    // data URL's header.
    const auto body = std::string_view(url).substr(std::string_view("data:text/html;charset=utf-8,").size());
    // Spaces, angle brackets and both kinds of quote occur in the HTML, so finding none of them
    // here means they were percent-encoded.
    EXPECT_EQ(body.find_first_of(" <>\"'"), std::string::npos);
    // The marker has to stay readable in the encoded URL, because a data URL is let through for
    // carrying it.
    EXPECT_NE(url.find(offline::full_offline_marker()), std::string::npos);
    // Decoding must give back the same bytes, which also covers the Polish and Swedish letters
    // outside ASCII.
    EXPECT_EQ(decode(body), html);
    const auto parsed = shellkit::url::Url::parse(url);
    ASSERT_TRUE(parsed);
    // The two questions have different answers for this page: a window may navigate to it, yet it
    // does not count as a document of the app.
    EXPECT_TRUE(offline::navigation_is_allowed(*parsed));
    EXPECT_FALSE(offline::is_app_document(*parsed));
  }
}

// The cause matters only while the network is up. Both down and unknown give the no-internet
// message, whether the page was not ready or crashed.
TEST(OfflinePage, TheMessageFollowsTheNetworkThenTheCause) {
  using offline::OfflineCause;
  using offline::OfflineMessage;
  using shellkit::NetworkState;
  struct Case {
    OfflineCause cause;
    NetworkState network;
    OfflineMessage message;
  };
  const Case cases[] = {
      {OfflineCause::not_ready, NetworkState::down, OfflineMessage::no_internet},
      {OfflineCause::not_ready, NetworkState::unknown, OfflineMessage::no_internet},
      {OfflineCause::not_ready, NetworkState::up, OfflineMessage::not_answering},
      {OfflineCause::crashed, NetworkState::down, OfflineMessage::no_internet},
      {OfflineCause::crashed, NetworkState::unknown, OfflineMessage::no_internet},
      {OfflineCause::crashed, NetworkState::up, OfflineMessage::page_stopped},
  };
  for (const auto& c : cases) {
    // The casts print the pair as numbers, so a failure can be matched to its row.
    EXPECT_EQ(offline::offline_message(c.cause, c.network), c.message)
        << static_cast<int>(c.cause) << " " << static_cast<int>(c.network);
  }
}

// The other messages change the paragraph's text only: the page's language,
// button, retry and marker are the no-internet page's.
TEST(OfflinePage, OtherMessagesPerLanguage) {
  using offline::OfflineMessage;
  // Each row pairs a message with the no-internet text of the same language, which the test swaps
  // in to compare whole pages.
  struct Case {
    UiLanguage language;
    OfflineMessage message;
    const char* text;
    const char* no_internet;
  };
  const Case cases[] = {
      {UiLanguage::en, OfflineMessage::not_answering, "Kestrune is not answering.", "There is no internet."},
      {UiLanguage::pl, OfflineMessage::not_answering, "Kestrune nie odpowiada.", "Nie ma internetu."},
      {UiLanguage::sv, OfflineMessage::not_answering, "Kestrune svarar inte.", "Det finns inget internet."},
      {UiLanguage::en, OfflineMessage::page_stopped, "The page stopped unexpectedly.", "There is no internet."},
      {UiLanguage::pl, OfflineMessage::page_stopped, "Strona nieoczekiwanie przesta\u0142a dzia\u0142a\u0107.",
       "Nie ma internetu."},
      {UiLanguage::sv, OfflineMessage::page_stopped, "Sidan slutade ov\u00e4ntat att fungera.",
       "Det finns inget internet."},
  };
  const std::string target = "https://kestrune.com/dashboard";
  for (const auto& c : cases) {
    auto html = offline::offline_page_html(c.language, target, c.message);
    const std::string shown = std::string("textContent=\"") + c.text + "\"";
    const auto at = html.find(shown);
    // This has to stop the test: replacing at npos would throw instead of reporting the page.
    ASSERT_NE(at, std::string::npos) << html;
    // For example, textContent="Kestrune is not answering." becomes textContent="There is no
    // internet.", after which nothing else may differ from the page made without a message
    // argument.
    html.replace(at, shown.size(), std::string("textContent=\"") + c.no_internet + "\"");
    // The pages come from separate calls and can be equal only because the marker stays the same
    // for the whole process.
    EXPECT_EQ(html, offline::offline_page_html(c.language, target)) << c.text;
  }
}

TEST(OfflinePage, AddressCannotEndTheScript) {
  const auto html = offline::offline_page_html(UiLanguage::en, "x</script><script>alert(1)</script>\"");
  EXPECT_EQ(html.find("x</script>"), std::string::npos);
  EXPECT_NE(html.find(R"(var target="x\u003c/script>\u003cscript>alert(1)\u003c/script>\"";)"), std::string::npos);
}

}  // namespace
