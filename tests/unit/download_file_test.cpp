/*
 * Runs downloads against real files, from claiming a name to completing or giving up.
 * DownloadFile::reserve creates an empty file at the final name and only chooses the partial path
 * beside it; the tests then play the writer, filling the partial file and reporting it with
 * partial_created. complete moves the bytes onto the claimed name, while discard or destruction
 * before that cleans up. The rule throughout is that a download removes only files that are still
 * its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shellkit/downloads/download_file.h"

namespace {

namespace fs = std::filesystem;
using shellkit::DownloadFile;

// The error code of a result, "" for a success.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

class DownloadFileTest : public ::testing::Test {
 protected:
  // The process id and test name keep runs at the same time apart. The folder is cleared but not
  // created, so the first reserve in a test has to create it unless the test did.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kestrune-download-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next check.
  static void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder;
};

TEST_F(DownloadFileTest, ClaimsAFreeNameAndCompletesOntoIt) {
  // The suggested "../report.csv" loses its directory part, so the file lands inside the folder.
  auto first = DownloadFile::reserve(folder, "../report.csv");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ((*first)->final_path(), folder / "report.csv");
  EXPECT_EQ((*first)->partial_path(), folder / "report.csv.part");
  EXPECT_TRUE(fs::exists(folder / "report.csv")) << "the name is held while the bytes arrive";
  EXPECT_FALSE(fs::exists((*first)->partial_path()));

  // A second download of the same name, and one whose partial name is taken.
  auto second = DownloadFile::reserve(folder, "report.csv");
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)->name(), "report (1).csv");
  // Only the partial name of number 2 is taken, and its final name is free. A number is usable
  // only when both are free, so the third download gets 3.
  write(folder / "report (2).csv.part", "someone else's");
  auto third = DownloadFile::reserve(folder, "report.csv");
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)->name(), "report (3).csv");

  write((*first)->partial_path(), "a,b\n1,2\n");
  (*first)->partial_created();
  const auto saved = (*first)->complete();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read(*saved), "a,b\n1,2\n");
  EXPECT_FALSE(fs::exists((*first)->partial_path()));
  // Destroys the object, whose cleanup must no longer touch the file once it is completed.
  first->reset();
  EXPECT_TRUE(fs::exists(folder / "report.csv")) << "a completed file stays";
}

TEST_F(DownloadFileTest, AnUnfinishedDownloadLeavesNothingOfItsOwn) {
  {
    // Left unfinished on purpose: the end of this block destroys it, which must remove both the
    // claimed name and the reported partial file.
    auto file = DownloadFile::reserve(folder, "data.bin");
    ASSERT_TRUE(file);
    write((*file)->partial_path(), "half");
    (*file)->partial_created();
  }
  EXPECT_TRUE(fs::is_empty(folder));

  auto file = DownloadFile::reserve(folder, "data.bin");
  ASSERT_TRUE(file);
  // With no partial file, complete fails and also gives up the claimed name, so no empty file is
  // left looking like a finished download.
  EXPECT_EQ(error_of((*file)->complete()), "download_incomplete") << "no bytes arrived";
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(DownloadFileTest, NeverFollowsOrReplacesWhatIsThere) {
  fs::create_directories(folder);
  // Sits beside the folder, where TearDown does not reach, so the test removes it itself.
  const fs::path outside = folder.string() + "-outside";
  write(outside, "precious");
  // A symbolic link counts as a taken name, so the download moves on to number 1 rather than
  // writing through the link.
  fs::create_symlink(outside, folder / "link.txt");
  auto file = DownloadFile::reserve(folder, "link.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ((*file)->name(), "link (1).txt");
  write((*file)->partial_path(), "new");
  ASSERT_TRUE((*file)->complete());
  EXPECT_EQ(read(outside), "precious");
  fs::remove(outside);

  // A claimed name someone filled meanwhile is not removed on discard.
  auto other = DownloadFile::reserve(folder, "kept.txt");
  ASSERT_TRUE(other);
  // Overwriting keeps the same file at the name, so its identity alone would not tell it from the
  // claim; what differs is that it is no longer empty.
  write((*other)->final_path(), "not ours any more");
  (*other)->discard();
  EXPECT_EQ(read(folder / "kept.txt"), "not ours any more");
}

// A partial file that is not the one the writer made (someone put theirs
// at the name before the writer got there, or swapped it meanwhile) stays
// when the download fails.
TEST_F(DownloadFileTest, OnlyThePartialFileTheWriterMadeIsRemoved) {
  {
    auto file = DownloadFile::reserve(folder, "taken.bin");
    ASSERT_TRUE(file);
    // partial_created is not called, so the download has no partial file to call its own and must
    // leave this one.
    write((*file)->partial_path(), "someone else's, made before the engine wrote");
    (*file)->discard();
  }
  EXPECT_EQ(read(folder / "taken.bin.part"), "someone else's, made before the engine wrote");
  fs::remove(folder / "taken.bin.part");

  auto file = DownloadFile::reserve(folder, "swapped.bin");
  ASSERT_TRUE(file);
  // Here the writer's file is reported first and then swapped, so having reported some file at
  // that name is not enough to allow removing whatever is there now.
  write((*file)->partial_path(), "ours");
  (*file)->partial_created();
  fs::rename((*file)->partial_path(), folder / "moved away");  // kept, so its inode is not reused
  write((*file)->partial_path(), "someone else's, put in its place");
  (*file)->discard();
  EXPECT_EQ(read(folder / "swapped.bin.part"), "someone else's, put in its place");
  EXPECT_FALSE(fs::exists(folder / "swapped.bin")) << "the claimed empty file goes";
}

// A relative folder, and a path where a regular file stands, give the same error code.
TEST_F(DownloadFileTest, FolderErrors) {
  EXPECT_EQ(error_of(DownloadFile::reserve("relative/folder", "x")), "download_folder");
  fs::create_directories(folder);
  write(folder / "a-file", "");
  EXPECT_EQ(error_of(DownloadFile::reserve(folder / "a-file", "x")), "download_folder");
}

}  // namespace
