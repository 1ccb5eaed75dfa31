// Which folders the updater may replace.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>

#include "shellkit/services/update/install_folder.h"

namespace {

using namespace shellkit::services::update;
namespace fs = std::filesystem;

// The program must sit at <folder>/bin/<name>, and the folder above bin is returned. The refused
// paths break this one way or another: a parent that is not bin, or a file name that differs, if
// only by a hyphen for an underscore.
TEST(InstallFolder, WhereTheProgramSits) {
  EXPECT_EQ(install_folder_of("/home/a/.local/share/kestrune-desktop/bin/kestrune_desktop", "kestrune_desktop"),
            fs::path("/home/a/.local/share/kestrune-desktop"));
  for (const char* program : {"/work/build/kestrune_desktop", "/usr/bin/kestrune-desktop", "/opt/k/bin/other_program",
                              "/opt/k/libexec/kestrune_desktop"}) {
    EXPECT_FALSE(install_folder_of(program, "kestrune_desktop")) << program;
  }
}

TEST(InstallFolder, Replaceable) {
  const fs::path work = fs::temp_directory_path() / ("kestrune-install-folder-" + std::to_string(::getpid()));
  fs::remove_all(work);
  const fs::path folder = work / "kestrune-desktop";
  // Takes the place of dpkg's own list directory, so packages installed on the machine do not
  // affect the result.
  const fs::path database = work / "dpkg-info";
  fs::create_directories(folder / "bin");
  fs::create_directories(database);
  std::ofstream(folder / "bin" / "kestrune_desktop") << "program";
  // Another package listing the program does not count: the rows that expect success pass with
  // this list present.
  std::ofstream(database / "other.list") << (folder / "bin" / "kestrune_desktop").string() << "\n";
  const auto replaceable = [&] {
    return check_replaceable(folder, "kestrune_desktop", "com.kestrune.desktop", "kestrune-desktop", database);
  };
  // Opening the stream truncates the file, so each call replaces the previous marker.
  const auto mark = [&](const std::string& text) { std::ofstream(folder / "install-folder.json") << text; };

  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool replaceable;
  };
  // The rows build on each other and must stay in this order. The valid marker from "our marker"
  // remains for the later ones, so those are decided by the package lists alone. The rename leaves
  // just the multi-arch list, and the last row overwrites it without the program, which makes the
  // folder replaceable again. A marker with two identifiers is refused even though the second is
  // ours, which a parser keeping the last of equal keys would accept.
  const Case cases[] = {
      {"no marker", [] {}, false},
      {"a marker that is no JSON object", [&] { mark("[\"com.kestrune.desktop\"]"); }, false},
      {"a marker naming another application", [&] { mark(R"({"identifier": "com.example.other"})"); }, false},
      {"a marker naming the identifier twice",
       [&] { mark(R"({"identifier": "com.example.other", "identifier": "com.kestrune.desktop"})"); }, false},
      {"our marker", [&] { mark(R"({"identifier": "com.kestrune.desktop", "version": "0.2.2"})"); }, true},
      {"the program listed by our Debian package",
       [&] {
         std::ofstream(database / "kestrune-desktop.list") << "/\n"
                                                           << (folder / "bin" / "kestrune_desktop").string() << "\n";
       },
       false},
      {"... by its multi-arch list",
       [&] { fs::rename(database / "kestrune-desktop.list", database / "kestrune-desktop:amd64.list"); }, false},
      {"a list of our package without the program",
       [&] { std::ofstream(database / "kestrune-desktop:amd64.list") << "/usr/bin/kestrune-desktop\n"; }, true},
  };
  for (const auto& c : cases) {
    c.prepare();
    const auto result = replaceable();
    EXPECT_EQ(result.has_value(), c.replaceable) << c.what << ": " << (result ? "" : result.error());
    if (result) {
      // The result is the canonical path, which can differ from the one passed in when the
      // temporary directory is reached through a symbolic link.
      EXPECT_EQ(*result, fs::canonical(folder));
    }
  }
  fs::remove_all(work);
}

}  // namespace
