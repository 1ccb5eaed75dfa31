// Where a page may have the tray keep its pictures.

#include <algorithm>

#include "tests/framework/operations_fixture.h"

namespace shellkit::testing {
namespace {

using nlohmann::json;

// A page may name a folder for the tray's pictures only in the application's
// own runtime or cache folder: anywhere else the call is refused and nothing
// is made, and a link found on the way is not followed.
TEST_F(FrameworkOperationsTest, TheTrayFolderIsOneOfTheShellsOwn) {
  namespace fs = std::filesystem;
  const json rid = ok(call("tray.new", {{"id", "t"}}));
  const fs::path runtime = user_home / "runtime/org.example.Fixture";
  fs::create_directories(user_home / "elsewhere");
  fs::create_directories(runtime);
  fs::create_symlink(user_home / "elsewhere", runtime / "link");
  const auto everything = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(user_home)) {
      found.push_back(entry.path());
    }
    std::ranges::sort(found);
    return found;
  };
  const auto before = everything();
  const std::string refusal = "the tray's folder must be in the shell's runtime folder (" + runtime.string() +
                              ") or its cache folder (" + (user_home / ".cache/org.example.Fixture").string() + ")";
  const std::string too_deep = "the tray's folder lies at most 8 levels below the shell's runtime or cache folder";
  std::string nested_200001;
  for (int i = 0; i < 200'001; ++i) {
    nested_200001 += "/a";
  }
  struct Case {
    const char* what;
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {"a new tree in user_home", user_home / "a/deep/new/tree", refusal},
      {"a file of the user's configuration", user_home / ".config/mimeapps.list", refusal},
      {"the application's own window state", user_home / ".config/org.example.Fixture/.window-state.json", refusal},
      {"a way out with ..", runtime / "../../.config/autostart", refusal},
      {"a folder beside the runtime one", user_home / "runtime/org.example.Fixture-other", refusal},
      {"a link in the runtime folder", runtime / "link/icons",
       "the tray's folder cannot be used: not a folder of the user's own: " + (runtime / "link").string()},
      {"nine levels down", runtime / "1/2/3/4/5/6/7/8/9", too_deep},
      {"nine levels down in the cache", user_home / ".cache/org.example.Fixture/1/2/3/4/5/6/7/8/9", too_deep},
      {"a path's worth of levels", runtime.string() + std::string(2040, '/') + "/a/b/c/d/e/f/g/h/i", too_deep},
      {"longer than a path", runtime.string() + nested_200001, "the tray's folder path is longer than 4095 bytes"},
      {"a path's length of one folder", runtime / std::string(4096, 'x'),
       "the tray's folder path is longer than 4095 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error(call("tray.set_temp_dir_path", {{"rid", rid}, {"path", c.path.string()}})), c.error) << c.what;
    EXPECT_EQ(everything(), before) << c.what;
    EXPECT_EQ(error(call("tray.new", {{"tempDirPath", c.path.string()}})), c.error) << c.what;
    EXPECT_EQ(everything(), before) << c.what;
  }
  // Under the runtime folder, a missing folder is made owner-only.
  EXPECT_EQ(ok(call("tray.set_temp_dir_path", {{"rid", rid}, {"path", (runtime / "a/b").string()}})), nullptr);
  EXPECT_EQ(fs::status(runtime / "a/b").permissions(), fs::perms::owner_all);
  EXPECT_EQ(driver->tray().icon(rid.get<std::uint64_t>())->icon.icon_folder, runtime / "a/b");
  EXPECT_EQ(ok(call("tray.set_temp_dir_path", {{"rid", rid}, {"path", (runtime / "1/2/3/4/5/6/7/8").string()}})),
            nullptr);
  EXPECT_TRUE(fs::is_directory(runtime / "1/2/3/4/5/6/7/8"));

  // Without a runtime folder there is no default one (the tray shows the
  // pixels only), and no folder under the temporary one either.
  unsetenv("XDG_RUNTIME_DIR");
  const json bare = ok(call("tray.new", {{"id", "bare"}}));
  EXPECT_EQ(driver->tray().icon(bare.get<std::uint64_t>())->icon.icon_folder, fs::path());
  EXPECT_EQ(error(call("tray.set_temp_dir_path", {{"rid", bare}, {"path", (runtime / "c").string()}})),
            "the tray's folder must be in the shell's cache folder (" +
                (user_home / ".cache/org.example.Fixture").string() + ")");
  EXPECT_FALSE(fs::exists(runtime / "c"));
}

}  // namespace
}  // namespace shellkit::testing
