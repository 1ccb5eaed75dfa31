// Which launch arguments are deep links.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shellkit/services/deep_link_arguments.h"

namespace {

using shellkit::services::deep_link_urls;
using shellkit::services::max_deep_link_bytes;
using shellkit::services::max_deep_link_urls;

// Written in lower case; an argument spelled VARNHOLT still matches, and comes back with its
// scheme in lower case.
const std::vector<std::string> schemes{"varnholt"};

std::vector<std::string> urls(std::vector<std::string> arguments) { return deep_link_urls(arguments, schemes); }

TEST(DeepLinkArguments, OnlyAbsoluteUrlsOfOurSchemeAreTaken) {
  struct Case {
    std::string argument;
    std::vector<std::string> taken;
  };
  // Results are serialized URLs, so a space in a path becomes %20, while a space in a host refuses
  // the argument. The strings holding a NUL pass an explicit length (15 and 14 bytes), since a
  // plain literal would end at the NUL and test a shorter link.
  const std::vector<Case> cases = {
      {"varnholt://open?x=1", {"varnholt://open?x=1"}},
      {"VARNHOLT://Open/a b#f", {"varnholt://Open/a%20b#f"}},  // our parser's serialization
      {"varnholt:open", {"varnholt:open"}},
      {"  varnholt://x\t\n", {"varnholt://x"}},
      {"varnholt://[::1", {}},  // does not parse
      {"varnholt://a b", {}},
      {"varnholtx://open", {}},
      {"https://kestrune.com/dashboard", {}},
      {"mailto:a@b.c", {}},
      {"open?x=1", {}},  // relative: no base to resolve it against
      {"/home/user/varnholt://x", {}},
      {"--varnholt://x", {}},
      {"", {}},
      {std::string("varnholt://a/\0b", 15), {"varnholt://a/%00b"}},
      {std::string("varnholt://a\0b", 14), {}},  // no NUL in a host
      // Bytes that are not UTF-8 read as U+FFFD, as a page's URL parser reads them.
      {"varnholt://\xff\xfe", {"varnholt://%EF%BF%BD%EF%BF%BD"}},
      {"varnholt:\xff", {"varnholt:%EF%BF%BD"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urls({c.argument}), c.taken) << c.argument;
  }
}

// The size limit also covers the serialized form: half the limit in spaces grows to one and a half
// times it, as each becomes %20. The "end" after them keeps them from being trimmed as trailing
// white space.
TEST(DeepLinkArguments, KeepsOrderAndBoundsCountAndSize) {
  // Other arguments are skipped without ending the scan, and a repeated link is kept twice.
  EXPECT_EQ(urls({"-v", "varnholt://a", "file.txt", "varnholt://b", "varnholt://a"}),
            (std::vector<std::string>{"varnholt://a", "varnholt://b", "varnholt://a"}));

  const std::string longest = "varnholt://x/" + std::string(max_deep_link_bytes - 13, 'a');
  EXPECT_EQ(urls({longest}), std::vector<std::string>{longest});
  EXPECT_TRUE(urls({longest + "a"}).empty());
  // Short enough as given, too long once percent-encoded.
  EXPECT_TRUE(urls({"varnholt://x/" + std::string(max_deep_link_bytes / 2, ' ') + "end"}).empty());

  // Five links over the limit: the first max_deep_link_urls are kept and the later ones dropped,
  // so the last one taken is numbered one below the limit.
  std::vector<std::string> many;
  for (std::size_t i = 0; i < max_deep_link_urls + 5; ++i) {
    many.push_back("varnholt://n/" + std::to_string(i));
  }
  const auto taken = urls(many);
  ASSERT_EQ(taken.size(), max_deep_link_urls);
  EXPECT_EQ(taken.front(), "varnholt://n/0");
  EXPECT_EQ(taken.back(), "varnholt://n/" + std::to_string(max_deep_link_urls - 1));

  // With no schemes given, no argument can match.
  EXPECT_TRUE(deep_link_urls(std::vector<std::string>{"varnholt://a"}, {}).empty());
}

}  // namespace
