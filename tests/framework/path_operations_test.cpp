// The path group's known folders, from the XDG settings and the environment.

#include <fstream>
#include <optional>

#include "shellkit/operations/posix_path.h"
#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

TEST_F(FrameworkOperationsTest, KnownFoldersFollowTheXdgSettings) {
  const std::filesystem::path home = user_home;
  std::filesystem::create_directories(home / ".config");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // any folder is looked up.
  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\nXDG_MUSIC_DIR=\"/srv/music\"\n";
  std::map<std::string, std::string> env = {{"HOME", home.string()},
                                            {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                            {"XDG_CACHE_HOME", "/var/cache//me/"},
                                            {"XDG_VIDEOS_DIR", "/films"}};
  // Reads `env` by reference: the later changes to the map are seen without touching the process's
  // environment.
  const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = env.find(std::string(name));
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  namespace path = operations::path;
  // documents and music come from the file, with $HOME expanded; videos comes from the
  // environment; downloads and desktop are in neither and fall back to names under the home
  // folder. The cache setting's double slash is collapsed and its last one kept, so appCache adds
  // the identifier without a second slash.
  const std::pair<const char*, std::string> cases[] = {
      {"home", home.string()},
      {"documents", (home / "Dokumenty").string()},
      {"music", "/srv/music"},
      {"videos", "/films"},
      {"downloads", (home / "Downloads").string()},
      {"desktop", (home / "Desktop").string()},
      {"config", (home / ".config").string()},
      {"data", (home / ".local/share").string()},
      {"cache", "/var/cache/me/"},
      {"appCache", "/var/cache/me/org.example.Fixture"},
      {"appConfig", (home / ".config/org.example.Fixture").string()},
      {"appData", (home / ".local/share/org.example.Fixture").string()},
      {"runtime", "/run/user/1000"},
      {"temp", "/tmp"},
  };
  for (const auto& [name, expected] : cases) {
    const auto found = path::known_folder(name, "org.example.Fixture", lookup);
    ASSERT_TRUE(found) << name << ": " << found.error();
    EXPECT_EQ(*found, expected) << name;
  }
  EXPECT_FALSE(path::known_folder("secrets", "x", lookup));
  // The runtime folder has no fallback: without its variable the lookup fails.
  env.erase("XDG_RUNTIME_DIR");
  EXPECT_FALSE(path::known_folder("runtime", "x", lookup));
  // A relative home is refused, not resolved against the working directory.
  env["HOME"] = "relative/home";
  EXPECT_FALSE(path::known_folder("home", "x", lookup));

  // Through the page: a sub-path resolved under the folder.
  setenv("TMPDIR", "/var/tmp", 1);
  // This route reads the process's own environment, hence the real TMPDIR. `a/..` cancels out in
  // the text, leaving `b` under the folder.
  EXPECT_EQ(ok(call("path.resolve_directory", {{"directory", "temp"}, {"path", "a/../b"}})), "/var/tmp/b");
  unsetenv("TMPDIR");
  EXPECT_EQ(error(call("path.resolve_directory", {{"directory", "nowhere"}})), "unknown folder: nowhere");
}

}  // namespace
}  // namespace shellkit::testing
