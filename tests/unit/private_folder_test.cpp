// Owner-only folders and files for the web engine's website data.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shellkit/support/private_folder.h"

namespace {

namespace fs = std::filesystem;

// Reads the entry itself and not what a link points to, and leaves out the file type bits so that
// only the mode is compared.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Gives each test an existing, empty root of its own to work below. SetUp clears what an earlier
// run with the same process id may have left.
class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("kestrune-private-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override {
    // Deleting entries needs write and search permission on the root, so the owner's bits are put
    // back first in case a test took them away.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(m_root);
  }
  fs::path m_root;
};

TEST_F(PrivateFolder, MissingFoldersAreMadeOwnerOnlyAndExistingOnesTightened) {
  // Two levels are missing here, and both must come out as 0700: the parent made along the way as
  // well as the folder asked for.
  const auto folder = m_root / "share" / "com.kestrune.desktop";
  ASSERT_TRUE(shellkit::make_private_folder(folder));
  EXPECT_EQ(mode_of(m_root / "share"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_TRUE(fs::is_empty(folder));  // the write probe is gone

  ::chmod(folder.c_str(), 0755);
  // The folder now exists with 0755, so this call has nothing to create and must correct the mode.
  ASSERT_TRUE(shellkit::make_private_folder(folder));
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(PrivateFolder, AFolderThatCannotBeMadeOrWrittenIsRefusedWithItsPath) {
  std::ofstream(m_root / "file") << "x";
  // A home whose data folder's place is taken by a file (no user, root neither, can make it).
  const auto made = shellkit::make_private_folder(m_root / "file" / "com.kestrune.desktop");
  ASSERT_FALSE(made);
  // The error has to name the full folder that was asked for, not just the file that is in the
  // way.
  EXPECT_NE(made.error().find((m_root / "file" / "com.kestrune.desktop").string()), std::string::npos) << made.error();
  // A plain file at the very place is refused too, and so is a relative path, which would depend
  // on the working directory.
  EXPECT_FALSE(shellkit::make_private_folder(m_root / "file"));
  EXPECT_FALSE(shellkit::make_private_folder("relative/folder"));
  if (::geteuid() != 0) {  // root writes anywhere
    const auto home = m_root / "read-only";
    // Mode 0500 lets the owner enter and list this folder but not create anything in it, so making
    // the child must fail.
    fs::create_directories(home);
    ::chmod(home.c_str(), 0500);
    EXPECT_FALSE(shellkit::make_private_folder(home / "com.kestrune.desktop"));
  }
}

TEST_F(PrivateFolder, FilesAreCreatedOwnerOnlyKeptAndNeverFollowedThroughALink) {
  const auto file = m_root / "cookies.sqlite";
  ASSERT_TRUE(shellkit::make_private_file(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(fs::file_size(file), 0u);

  // The temporary stream closes at the end of the statement, so the four bytes are in the file
  // before it is checked again. The second call must tighten the mode without emptying the file.
  std::ofstream(file) << "kept";
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(shellkit::make_private_file(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(fs::file_size(file), 4u);

  // The target starts at 0644 so that a mode change made through the link would show. The call
  // must refuse before it touches anything.
  const auto target = m_root / "elsewhere";
  std::ofstream(target) << "x";
  ::chmod(target.c_str(), 0644);
  fs::create_symlink(target, m_root / "link");
  EXPECT_FALSE(shellkit::make_private_file(m_root / "link"));
  EXPECT_EQ(mode_of(target), 0644u);
}

}  // namespace

namespace {

// The answer goes by whole path components once dots and doubled slashes are resolved, not by a
// text prefix. "/run/user/1/app-other" begins with the root's text but is its sibling,
// "app/./a/../b" comes down to "app/b" and stays inside, and "app/../app-other" leaves the root.
TEST(FolderUnder, OnlyTheRootAndWhatLiesBelowIt) {
  struct Case {
    const char* root;
    const char* folder;
    bool under;
  };
  const Case cases[] = {
      {"/run/user/1/app", "/run/user/1/app", true},
      {"/run/user/1/app", "/run/user/1/app/", true},
      {"/run/user/1/app/", "/run/user/1/app/tray//icons/", true},
      {"/run/user/1/app", "/run/user/1/app/./a/../b", true},
      {"/run/user/1/app", "/run/user/1/app/../app-other", false},
      {"/run/user/1/app", "/run/user/1/app-other", false},
      {"/run/user/1/app", "/run/user/1", false},
      {"/run/user/1/app", "/home/u/.config/autostart", false},
      {"/run/user/1/app", "relative/app", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shellkit::lies_under(c.root, c.folder), c.under) << c.root << " " << c.folder;
  }
}

TEST_F(PrivateFolder, AFolderUnderItsRootIsMadeThereAndNowhereElse) {
  // At this point neither "runtime" nor "app" exists. The steps below add one thing at a time, so
  // their order matters.
  const auto root = m_root / "runtime" / "app";
  EXPECT_FALSE(shellkit::make_folder_under(root, root / "tray"));  // the root's parent is never made
  EXPECT_FALSE(fs::exists(m_root / "runtime"));
  fs::create_directory(m_root / "runtime");
  // The parent of this folder exists and is writable, so lying outside the root is the only reason
  // to refuse it.
  EXPECT_FALSE(shellkit::make_folder_under(root, m_root / "elsewhere"));
  EXPECT_FALSE(fs::exists(m_root / "elsewhere"));
  // With the root's parent in place, one call makes the root, "a" and "b", and each new folder
  // gets 0700.
  ASSERT_TRUE(shellkit::make_folder_under(root, root / "a" / "b"));
  EXPECT_EQ(mode_of(root), 0700u);
  EXPECT_EQ(mode_of(root / "a" / "b"), 0700u);
  // What is found keeps its modes; a link on the way is not followed, a file is no folder.
  fs::permissions(root / "a", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Passing through "a" must leave its 0750 alone, whereas make_private_folder tightens the folder
  // it is given.
  EXPECT_TRUE(shellkit::make_folder_under(root, root / "a" / "c"));
  EXPECT_EQ(mode_of(root / "a"), 0750u);
  // The link lies inside the root and its target outside, so a path that looks right by its text
  // would end up elsewhere. The check that "d" is missing shows that nothing was made before the
  // refusal.
  fs::create_directory(m_root / "target");
  fs::create_directory_symlink(m_root / "target", root / "link");
  EXPECT_FALSE(shellkit::make_folder_under(root, root / "link" / "d"));
  EXPECT_FALSE(fs::exists(m_root / "target" / "d"));
  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(shellkit::make_folder_under(root, root / "file" / "e"));
}

}  // namespace
