/*
 * Checks how a suggested download name becomes one plain file name, and how alternatives are made
 * when that name is taken. Cleaning keeps the last path component, drops control characters,
 * invalid UTF-8 and leading dots, and falls back to "download" when nothing is left. Names over
 * the limit are shortened before their extension.
 */
#include <gtest/gtest.h>

#include <string>

#include "shellkit/downloads/download_name.h"

namespace {

using shellkit::download_name_limit;
using shellkit::numbered_download_name;
using shellkit::safe_download_name;

TEST(DownloadName, KeepsOnlyACleanLastComponent) {
  const struct {
    std::string suggested;
    std::string expected;
  } cases[] = {
      {"report.csv", "report.csv"},
      {"../../x", "x"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\windows\\win.ini", "win.ini"},
      {"folder/", "download"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {".bashrc", "bashrc"},
      {"...  hidden.txt", "hidden.txt"},
      {"name with spaces.pdf  ", "name with spaces.pdf"},
      {"tab\there\nnew\x7fline.txt", "tabherenewline.txt"},
      {"bad\xff\xfe"
       "bytes.bin",
       "badbytes.bin"},
      {"c1\xc2\x85"
       "control.txt",
       "c1control.txt"},
      {"za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87.txt", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87.txt"},
      {"r\xc3\xa4kning (2).pdf", "r\xc3\xa4kning (2).pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_download_name(c.suggested), c.expected) << c.suggested;
  }
}

TEST(DownloadName, LongNamesAreCutAtACharacterAndKeepTheirExtension) {
  std::string long_name;
  for (int i = 0; i < 150; ++i) {
    // Makes 300 bytes, the same length as the plain name below that has to be cut.
    long_name += "\xc3\xa5";  // two bytes each
  }
  const std::string cut = safe_download_name(long_name + ".tar.gz");
  EXPECT_LE(cut.size(), download_name_limit);
  EXPECT_TRUE(cut.ends_with(".gz"));
  // Takes off the three bytes of ".gz"; the rest is an even count unless a two-byte character was
  // halved.
  EXPECT_EQ((cut.size() - 3) % 2, 0u) << "a character was split";

  const std::string no_extension = safe_download_name(std::string(300, 'a'));
  EXPECT_EQ(no_extension, std::string(download_name_limit, 'a'));
}

// The number goes before the last dot only, and a leading dot starts no extension, so ".profile"
// gets it at the end.
TEST(DownloadName, NumberedAlternatives) {
  EXPECT_EQ(numbered_download_name("report.csv", 1), "report (1).csv");
  EXPECT_EQ(numbered_download_name("notes", 2), "notes (2)");
  EXPECT_EQ(numbered_download_name("archive.tar.gz", 3), "archive.tar (3).gz");
  EXPECT_EQ(numbered_download_name(".profile", 1), ".profile (1)");
}

}  // namespace
