// The seal on notification click targets: only a target the shell sealed
// opens, under a key that survives a restart and that nobody else can read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "src/notifications/click_seal.h"

namespace {

namespace fs = std::filesystem;
namespace n = kestrune::notifications;

// Gives each test a config folder path under the temp directory. SetUp only clears the place and
// never creates the folder, so the first call to key() also shows that the folder is made on
// demand.
class ClickSeal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart. The extra "config" level leaves room for files
    // beside the folder, such as elsewhere.key, which removing the parent cleans up as well.
    m_folder = fs::temp_directory_path() / ("kestrune-click-seal-" + std::to_string(::getpid())) / "config";
    fs::remove_all(m_folder.parent_path());
  }
  void TearDown() override { fs::remove_all(m_folder.parent_path()); }

  // Each call goes back to the folder on disk instead of caching a key, so calling it twice stands
  // in for a restart. A failure is recorded without ending the test, and a default key is returned
  // so the caller can go on.
  n::ClickKey key() {
    auto key = n::read_or_make_click_key(m_folder);
    EXPECT_TRUE(key.has_value()) << key.error();
    return key.value_or(n::ClickKey{});
  }
  fs::path file() const { return m_folder / n::click_key_file; }
  std::string bytes_of(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path m_folder;
};

// Uses lstat so that a link reports its own mode, not its target's. The mask drops the file type
// and keeps the permission bits with setuid, setgid and sticky, so a result can be compared
// directly with 0600.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST_F(ClickSeal, OnlyATargetSealedWithTheKeyOpens) {
  const auto ours = key();
  const std::string identifier =
      R"({"id":"e1","accountId":"a","websiteId":"w","websiteSlug":"s","href":"/dashboard/websites/s/inbox"})";
  const std::string sealed = n::seal_click_target(ours, identifier);
  EXPECT_EQ(n::open_click_target(ours, sealed), identifier);
  // A sealed target is 64 characters of seal, a dot at index 64, then the text. The cuts at 64
  // below rely on this layout.
  EXPECT_EQ(sealed.substr(64, 1), ".");

  n::ClickKey other;
  other.bytes.fill(7);
  std::string tampered_text = sealed;
  // The text ends in '}', so this is sure to change it while the seal stays as it was.
  tampered_text.back() = ']';
  std::string tampered_mac = sealed;
  // Choosing between two digits guarantees a change whatever the first digit was.
  tampered_mac[0] = tampered_mac[0] == '0' ? '1' : '0';
  std::string upper = sealed;
  // Only the seal is raised, not the text after the dot. A seal made of decimal digits alone would
  // come out unchanged and still be valid, which is why the list below falls back to "x" in that
  // case.
  for (std::size_t i = 0; i < 64; ++i) {
    upper[i] = char(std::toupper(static_cast<unsigned char>(upper[i])));
  }
  const std::string forged[] = {
      identifier,                                  // a bare destination, as a forged click sends it
      n::seal_click_target(other, identifier),     // another key's seal
      tampered_text,                               // our seal, another destination
      tampered_mac,                                // a changed seal
      sealed.substr(0, 64),                        // the seal alone
      sealed.substr(1),                            // one digit short
      std::string(64, '0') + "." + identifier,     // no seal at all
      upper != sealed ? upper : std::string("x"),  // the seal in capitals
      "",
  };
  for (const auto& target : forged) {
    EXPECT_EQ(n::open_click_target(ours, target), std::nullopt) << target;
  }
}

TEST_F(ClickSeal, TheKeyIsKeptOwnerOnlyAndSurvivesARestart) {
  const auto first = key();
  EXPECT_EQ(mode_of(m_folder), 0700u);
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(fs::file_size(file()), 32u);
  // A later run reads the same key: what the earlier one sealed still opens.
  const auto sealed = n::seal_click_target(first, "{}");
  EXPECT_EQ(n::open_click_target(key(), sealed), "{}");
}

TEST_F(ClickSeal, AKeyFileThatCannotBeTrustedIsReplaced) {
  const auto first = key();
  const auto sealed = n::seal_click_target(first, "{}");
  const fs::path elsewhere = m_folder.parent_path() / "elsewhere.key";
  // The decoy has the right length, 32 bytes, and gets owner-only modes below, so being reached
  // through a link is the only thing that can rule it out.
  std::ofstream(elsewhere) << std::string(32, 'k');
  fs::permissions(elsewhere, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"readable by the group", [&] { fs::permissions(file(), fs::perms::group_read, fs::perm_options::add); }},
      {"too short", [&] { fs::resize_file(file(), 16); }},
      {"a link to another file",
       [&] {
         fs::remove(file());
         fs::create_symlink(elsewhere, file());
       }},
  };
  // The cases share one key file: each spoils the file that the previous round's key() put in
  // place.
  for (const auto& c : cases) {
    ASSERT_TRUE(fs::exists(file())) << c.what;
    c.make();
    const auto replaced = key();
    EXPECT_EQ(n::open_click_target(replaced, sealed), std::nullopt) << c.what;
    EXPECT_EQ(mode_of(file()), 0600u) << c.what;
    EXPECT_FALSE(fs::is_symlink(file())) << c.what;
    // Replacing a link must put a new file in its place. Writing through it would overwrite the
    // decoy.
    EXPECT_EQ(bytes_of(elsewhere), std::string(32, 'k')) << c.what;
  }
  // With an empty folder path there is nowhere to keep a key, so an error comes back instead of a
  // key.
  EXPECT_FALSE(n::read_or_make_click_key({}).has_value());
}

}  // namespace
