// Input no browser would hand over but a page or a command line can: ill-formed
// UTF-8, NUL bytes, very long strings. The parser must return a URL or nothing,
// and whatever it returns must serialize to a href that parses back to itself.

#include <gtest/gtest.h>

#include <string>

#include "shellkit/url/url.h"

namespace {

using shellkit::url::Url;
using namespace std::string_literals;

void expect_stable(const std::optional<Url>& url) {
  if (!url) return;
  const auto again = Url::parse(url->href());
  ASSERT_TRUE(again.has_value()) << url->href().substr(0, 200);
  EXPECT_EQ(again->href(), url->href());
}

TEST(UrlHostileInput, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::optional<std::string> href;
  };
  const Case cases[] = {
      // Each maximal ill-formed sequence is one U+FFFD (%EF%BF%BD).
      {"https://kestrune.com/\xFF\xFE?\xC0#\xED\xA0\x80"s,
       "https://kestrune.com/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://kestrune.com/\xE2\x82"s, "https://kestrune.com/%EF%BF%BD"},
      {"sc://\xF0\x9F/"s, "sc://%EF%BF%BD/"},
      {"sc:\xC3"s, "sc:%EF%BF%BD"},
      // U+FFFD is not allowed in a domain, whether raw or percent-encoded.
      {"https://\xFF.com/"s, std::nullopt},
      {"https://%FF.com/"s, std::nullopt},
      {"https://%C3.com/"s, std::nullopt},
  };
  for (const auto& test : cases) {
    const auto url = Url::parse(test.input);
    ASSERT_EQ(url.has_value(), test.href.has_value()) << test.input;
    if (url) {
      EXPECT_EQ(url->href(), *test.href);
    }
  }
}

TEST(UrlHostileInput, NulBytes) {
  const auto path = Url::parse("https://kestrune.com/a\0b?c\0d#e\0f"s);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->href(), "https://kestrune.com/a%00b?c%00d#e%00f");
  // Leading and trailing C0 controls, NUL included, are trimmed.
  const auto trimmed = Url::parse("\0\0https://kestrune.com/\0"s);
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->href(), "https://kestrune.com/");
  EXPECT_FALSE(Url::parse("https://kestrune\0.com/"s).has_value());
  EXPECT_FALSE(Url::parse("https://kestrune%00.com/"s).has_value());
  EXPECT_FALSE(Url::parse("sc://a\0b/"s).has_value());
  EXPECT_FALSE(Url::parse("\0"s).has_value());
  EXPECT_FALSE(Url::parse(""s).has_value());
}

TEST(UrlHostileInput, HundredKilobyteInputs) {
  constexpr std::size_t size = 100 * 1024;
  const std::string long_path = "https://kestrune.com/" + std::string(size, 'a');
  const auto path = Url::parse(long_path);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->pathname().size(), size + 1);
  expect_stable(path);

  std::string many_dots = "https://kestrune.com";
  while (many_dots.size() < size) many_dots += "/x/..";
  const auto dots = Url::parse(many_dots);
  ASSERT_TRUE(dots.has_value());
  EXPECT_EQ(dots->href(), "https://kestrune.com/");

  // No DNS length limit in the parser's lenient domain rules, ASCII or not.
  std::string ascii_host = "https://";
  while (ascii_host.size() < size) ascii_host += "label.";
  const auto ascii = Url::parse(ascii_host + "com/");
  ASSERT_TRUE(ascii.has_value());
  expect_stable(ascii);
  std::string idn_host = "https://";
  while (idn_host.size() < size) idn_host += "bücher.";
  const auto idn = Url::parse(idn_host + "de/");
  ASSERT_TRUE(idn.has_value());
  EXPECT_TRUE(idn->hostname().starts_with("xn--bcher-kva.xn--bcher-kva."));
  expect_stable(idn);

  const auto encoded = Url::parse("sc:" + std::string(size, '\x01') + "#" + std::string(size, '\xFF'));
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(encoded->pathname().size(), 3 * size);
  expect_stable(encoded);

  // Arbitrary bytes from a fixed generator: any outcome is fine but a crash.
  std::string noise(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  const auto base = Url::parse("https://kestrune.com/dashboard/");
  ASSERT_TRUE(base.has_value());
  expect_stable(Url::parse(noise));
  expect_stable(Url::parse(noise, &*base));
  expect_stable(Url::parse("https://" + noise));
}

}  // namespace
