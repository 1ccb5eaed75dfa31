// The access rules both ways the build writes them: a release admits pages of
// the production, www and preview origins only, never a loopback address that
// any local user could serve; a development build adds the development
// origin. The program has the build's choice compiled in.

#include <gtest/gtest.h>

#include <filesystem>

#include "shellkit/access/access.h"
#include "shellkit/access/capability.h"
#include "shellkit/operations/catalog.h"
#include "shellkit/url/url.h"
#include "src/commands.h"
#include "src/settings.h"
#include "tests/support/minisign_tool.h"

namespace {

using shellkit::url::Url;

shellkit::Capability variant(const char* name) {
  const auto text = kestrune::testing::read_file(std::filesystem::path(KESTRUNE_GENERATED_CAPABILITIES) / name);
  auto capability = shellkit::parse_capability(text, kestrune::command_permissions());
  EXPECT_TRUE(capability) << name << ": " << (capability ? "" : capability.error());
  return capability ? std::move(*capability) : shellkit::Capability{};
}

std::vector<std::string> origins(const shellkit::Capability& capability) {
  std::vector<std::string> found;
  for (const auto& remote : capability.remote) {
    found.push_back(remote.scheme + "://" + remote.hostname + (remote.port.empty() ? "" : ":" + remote.port));
  }
  return found;
}

bool admitted(const shellkit::Capability& capability, std::string_view page) {
  const auto url = Url::parse(page);
  return url && shellkit::page_is_admitted(capability, "main", *url);
}

bool loopback(std::string_view host) {
  return host == "localhost" || host.ends_with(".localhost") || host.starts_with("127.") || host == "[::1]";
}

TEST(CapabilityVariants, AReleaseAdmitsTheHostedOriginsOnly) {
  const auto release = variant("release.json");
  const auto& deployment = kestrune::deployment();
  EXPECT_EQ(origins(release),
            (std::vector<std::string>{"https://" + deployment.production_host, "https://" + deployment.www_host,
                                      "https://" + deployment.preview_host}));
  for (const auto& remote : release.remote) {
    EXPECT_FALSE(loopback(remote.hostname)) << remote.hostname;
  }
  // Nor does it name one among the addresses pages may open in the browser.
  for (const auto& pattern : release.open_scope) {
    const auto url = Url::parse(pattern);
    EXPECT_TRUE(!url || !loopback(url->hostname())) << pattern;
  }
}

TEST(CapabilityVariants, PagesOnLoopbackPortsGetNothingFromARelease) {
  const auto release = variant("release.json");
  const auto development = variant("development.json");
  struct Case {
    const char* page;
    bool in_release, in_development;
  };
  const Case cases[] = {
      {"https://kestrune.com/dashboard", true, true},
      {"https://www.kestrune.com/", true, true},
      {"https://preview.kestrune.com/x", true, true},
      {"http://localhost:3000/dashboard", false, true},
      {"http://localhost:3001/dashboard", false, false},
      {"http://127.0.0.1:3000/dashboard", false, false},
      {"http://[::1]:3000/", false, false},
      {"https://localhost:3000/", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admitted(release, c.page), c.in_release) << c.page;
    EXPECT_EQ(admitted(development, c.page), c.in_development) << c.page;
  }
  // Apart from the origin the two grant the same.
  EXPECT_EQ(release.granted, development.granted);
  EXPECT_EQ(release.windows, development.windows);
  EXPECT_EQ(origins(development).back(), kestrune::deployment().dev_origin);
}

TEST(CapabilityVariants, TheBuildsChoiceIsCompiledIn) {
  const auto settings = kestrune::make_settings();
  ASSERT_TRUE(settings) << settings.error();
  const auto expected = variant(KESTRUNE_DEVELOPMENT_ORIGIN_ADMITTED ? "development.json" : "release.json");
  EXPECT_EQ(origins(settings->capability), origins(expected));
  EXPECT_EQ(settings->capability.open_scope, expected.open_scope);
}

}  // namespace
