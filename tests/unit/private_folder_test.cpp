// Owner-only folders and files for the web engine's website data.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shellkit/support/private_folder.h"

namespace {

namespace fs = std::filesystem;

// lstat describes a link itself rather than what it points to. The mask drops the file type but
// keeps the setuid, setgid and sticky bits along with the permissions, so comparing with 0700 also
// demands that those three are clear.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("kestrune-private-" + std::to_string(::getpid()));
    // A process id can be used again, so leftovers of an earlier run under the same name are
    // cleared first.
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override {
    // Deleting an entry needs write permission on the folder that holds it, so the owner's rights
    // on the root are restored before the removal.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(m_root);
  }
  fs::path m_root;
};

TEST_F(PrivateFolder, MissingFoldersAreMadeOwnerOnlyAndExistingOnesTightened) {
  const auto folder = m_root / "share" / "com.kestrune.desktop";
  ASSERT_TRUE(shellkit::make_private_folder(folder));
  // The parent that had to be made on the way is as closed as the folder itself.
  EXPECT_EQ(mode_of(m_root / "share"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_TRUE(fs::is_empty(folder));  // the write probe is gone

  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(shellkit::make_private_folder(folder));
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST_F(PrivateFolder, AFolderThatCannotBeMadeOrWrittenIsRefusedWithItsPath) {
  std::ofstream(m_root / "file") << "x";
  // A home whose data folder's place is taken by a file (no user, root neither, can make it).
  const auto made = shellkit::make_private_folder(m_root / "file" / "com.kestrune.desktop");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find((m_root / "file" / "com.kestrune.desktop").string()), std::string::npos) << made.error();
  // An existing path that is not a folder is refused, and on the next line so is a relative one.
  EXPECT_FALSE(shellkit::make_private_folder(m_root / "file"));
  EXPECT_FALSE(shellkit::make_private_folder("relative/folder"));
  // Mode 0500 lets the owner list and enter the folder but not create anything in it. Root is not
  // held back by these bits, so the check would fail there.
  if (::geteuid() != 0) {  // root writes anywhere
    const auto home = m_root / "read-only";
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

  // Four bytes and a wider mode: the second call must tighten the mode to 0600 without emptying
  // the file.
  std::ofstream(file) << "kept";
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(shellkit::make_private_file(file));
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(fs::file_size(file), 4u);

  const auto target = m_root / "elsewhere";
  std::ofstream(target) << "x";
  ::chmod(target.c_str(), 0644);
  fs::create_symlink(target, m_root / "link");
  // Opening or changing the mode through the link would reach the target, so the call must fail
  // and the target must still have its 0644.
  EXPECT_FALSE(shellkit::make_private_file(m_root / "link"));
  EXPECT_EQ(mode_of(target), 0644u);
}

}  // namespace
