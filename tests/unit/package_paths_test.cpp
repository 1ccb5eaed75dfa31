// Which package entries stay inside the new install folder.

#include <gtest/gtest.h>

#include "shellkit/services/update/package_install.h"

namespace {

using namespace shellkit::services::update;

TEST(PackagePaths, EntryPaths) {
  struct Case {
    const char* name;
    const char* path;  // nullptr: refused
  };
  // Empty and "." parts are dropped, so "./kestrune-desktop//bin/./x" comes out as
  // "kestrune-desktop/bin/x". A ".." is refused wherever it stands, even where the path would end
  // up inside again. The first part must equal the folder name in full, so a longer name that
  // merely begins with it is refused.
  const Case cases[] = {
      {"kestrune-desktop", "kestrune-desktop"},
      {"kestrune-desktop/", "kestrune-desktop"},
      {"kestrune-desktop/bin/kestrune_desktop", "kestrune-desktop/bin/kestrune_desktop"},
      {"./kestrune-desktop//bin/./x", "kestrune-desktop/bin/x"},
      {"/kestrune-desktop/bin/x", nullptr},
      {"kestrune-desktop/../kestrune-desktop/x", nullptr},
      {"kestrune-desktop/bin/..", nullptr},
      {"other/x", nullptr},
      {"kestrune-desktop-evil/x", nullptr},
      {"", nullptr},
      {".", nullptr},
  };
  for (const auto& c : cases) {
    const auto path = package_entry_path(c.name, "kestrune-desktop");
    // Both sides become optional strings because a std::string must not be built from nullptr; a
    // refusal then compares as nullopt.
    EXPECT_EQ(path ? std::optional<std::string>(*path) : std::nullopt,
              c.path ? std::optional<std::string>(c.path) : std::nullopt)
        << c.name;
  }
}

TEST(PackagePaths, Links) {
  struct Case {
    const char* entry;
    const char* target;
    bool inside;
  };
  // A target is followed from the folder that holds the entry. From "kestrune-desktop/bin/k",
  // "../lib/k" leads to "kestrune-desktop/lib/k" and ".." to the package folder itself, which
  // still counts as inside. "../.." climbs above it and is refused, even when later parts come
  // back down. Absolute and empty targets are refused too.
  const Case cases[] = {
      {"kestrune-desktop/bin/k", "../lib/k", true},
      {"kestrune-desktop/bin/k", "k2", true},
      {"kestrune-desktop/bin/k", "./../bin/../share/./x", true},
      {"kestrune-desktop/bin/k", "..", true},
      {"kestrune-desktop/bin/k", "../..", false},
      {"kestrune-desktop/share/outside", "../../..", false},
      {"kestrune-desktop/bin/k", "../../kestrune-desktop/bin/x", false},
      {"kestrune-desktop/bin/k", "/usr/bin/env", false},
      {"kestrune-desktop/bin/k", "", false},
      {"kestrune-desktop", "kestrune-desktop", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(link_stays_inside(c.entry, c.target), c.inside) << c.entry << " -> " << c.target;
  }
}

}  // namespace
