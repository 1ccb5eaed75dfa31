// minisign verification against signatures that the minisign tool itself
// made, with both of its algorithms, and against altered copies of them.

#include <gtest/gtest.h>

#include <sodium.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "shellkit/services/update/minisign.h"
#include "src/settings.h"
#include "tests/support/minisign_tool.h"

namespace {

using namespace shellkit::services::update;
using namespace kestrune::testing;
namespace fs = std::filesystem;

// Four Base64 characters make at most three bytes, so a buffer as long as the text is large
// enough, and it is cut to the real length afterwards. No characters are skipped, and with a null
// end pointer libsodium fails unless the whole text was read. A failure is recorded as a test
// failure, but the function still returns.
std::string decode(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                              nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  bytes.resize(length);
  return bytes;
}

// Returns the lines without their newlines. A newline at the very end adds no empty line, so
// "a\nb\n" gives "a" and "b", while an empty line in the middle is kept.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    found.push_back(text.substr(start, end - start));
    // Without a further newline, end is npos: the substr above has then taken the rest of the
    // text, and start moves to the end to stop the loop.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return found;
}

// Undoes split_lines for text that ends with a newline. Other text comes back with one newline
// more.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The keys, the package and its signatures are made once for the whole suite and shared through
// static members. The tests only read them and alter copies, so they do not depend on the order in
// which they run.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    s_folder = fs::temp_directory_path() / ("kestrune-minisign-" + std::to_string(::getpid()));
    fs::create_directories(s_folder);
    s_keys = make_minisign_keys(s_folder / "keys");
    s_other_keys = make_minisign_keys(s_folder / "other-keys");
    s_package = s_folder / "package.tar.gz";
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the tool signs it.
    std::ofstream(s_package, std::ios::binary) << std::string("package bytes\0\xff over here", 25);
    s_prehashed = minisign_sign(s_keys, s_package, MinisignAlgorithm::prehashed);
    s_legacy = minisign_sign(s_keys, s_package, MinisignAlgorithm::legacy);
    s_other = minisign_sign(s_other_keys, s_package, MinisignAlgorithm::prehashed);
  }
  static void TearDownTestSuite() { fs::remove_all(s_folder); }

  // Whether `signature` (a manifest's Base64 text) verifies for the package.
  static std::expected<void, std::string> verify(const std::string& signature,
                                                 const std::string& data = read_file(s_package)) {
    // The result carries the error of the first step that fails: reading the key, reading the
    // signature text, or the check itself. A test that only expects a refusal therefore does not
    // show which step refused.
    const auto key = read_public_key(s_keys.pubkey_setting);
    if (!key) {
      return std::unexpected(key.error());
    }
    const auto parsed = read_signature(signature);
    if (!parsed) {
      return std::unexpected(parsed.error());
    }
    return verify_signature(*key, *parsed, data);
  }

  // The signature with one line of its text changed.
  static std::string with_line(const std::string& signature, std::size_t index,
                               const std::function<std::string(const std::string&)>& change) {
    auto lines = split_lines(decode(signature));
    lines.at(index) = change(lines.at(index));
    return base64(join_lines(lines));
  }

  static inline fs::path s_folder;
  static inline MinisignKeys s_keys, s_other_keys;
  static inline fs::path s_package;
  static inline std::string s_prehashed, s_legacy, s_other;
};

TEST_F(Minisign, SignaturesOfTheToolVerify) {
  for (const auto* signature : {&s_prehashed, &s_legacy}) {
    const auto verified = verify(*signature);
    // The streamed error() is evaluated only when the expectation fails, so it is not called on a
    // result that holds a value.
    EXPECT_TRUE(verified) << verified.error();
  }
  EXPECT_EQ(read_signature(s_prehashed)->algorithm, SignatureAlgorithm::prehashed);
  EXPECT_EQ(read_signature(s_legacy)->algorithm, SignatureAlgorithm::legacy);
  // The comment is kept without the "trusted comment: " label that precedes it in the file.
  EXPECT_EQ(read_signature(s_legacy)->trusted_comment, "kestrune test package");
}

TEST_F(Minisign, AlteredInputsAreRefused) {
  // Changes one byte of the line's Base64 payload after decoding it.
  const auto flip_byte = [](std::size_t at) {
    // The position is captured by value because this inner function outlives the call that made
    // it.
    return [at](const std::string& line) {
      auto bytes = decode(line);
      // Flipping one bit gives a different byte whatever stood there, and the line stays valid
      // Base64 of the same length.
      bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x01);
      return base64(bytes);
    };
  };
  for (const auto& signature : {s_prehashed, s_legacy}) {
    auto altered_base64 = signature;
    // Replaces the middle character by another one of the Base64 alphabet, so the text still looks
    // like Base64 but differs for certain.
    altered_base64[altered_base64.size() / 2] = altered_base64[altered_base64.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
      const char* what;
      std::string signature;
      std::string data;
    };
    const Case cases[] = {
        {"a changed package", signature, read_file(s_package) + "!"},
        {"a truncated package", signature, read_file(s_package).substr(1)},
        {"a changed trusted comment", with_line(signature, 2, [](const std::string& l) { return l + " (v9)"; }),
         read_file(s_package)},
        {"a changed key id", with_line(signature, 1, flip_byte(2)), read_file(s_package)},
        {"a changed signature", with_line(signature, 1, flip_byte(20)), read_file(s_package)},
        {"a changed global signature", with_line(signature, 3, flip_byte(0)), read_file(s_package)},
        {"another key's signature", s_other, read_file(s_package)},
        {"changed Base64", altered_base64, read_file(s_package)},
        {"Base64 with a line break", signature.substr(0, 8) + "\n" + signature.substr(8), read_file(s_package)},
        {"the signature file's text, not its Base64", decode(signature), read_file(s_package)},
        {"no global signature line", with_line(signature, 3, [](const std::string&) { return ""; }),
         read_file(s_package)},
        {"an unknown algorithm",
         with_line(signature, 1,
                   [](const std::string& l) {
                     auto bytes = decode(l);
                     // Changes the first algorithm byte, so the pair names neither of the two
                     // known algorithms.
                     bytes[0] = 'X';
                     return base64(bytes);
                   }),
         read_file(s_package)},
    };
    for (const auto& c : cases) {
      EXPECT_FALSE(verify(c.signature, c.data)) << c.what;
    }
  }
}

TEST_F(Minisign, PublicKeys) {
  const auto key = read_public_key(s_keys.pubkey_setting);
  ASSERT_TRUE(key) << key.error();
  // The tool names the key id in the file's comment (as a hex number, without leading zeros).
  const std::string file = read_file(s_keys.public_file);
  const std::string prefix = "untrusted comment: minisign public key ";
  ASSERT_TRUE(file.starts_with(prefix)) << file;
  // Both ids are compared as numbers, since the tool's text may be shorter: "0A" and "A" are the
  // same value.
  EXPECT_EQ(std::stoull(file.substr(prefix.size(), file.find('\n') - prefix.size()), nullptr, 16),
            std::stoull(key_id_text(key->key_id), nullptr, 16));
  // The built-in key of the release builds.
  const auto built_in = read_public_key(kestrune::deployment().update_pubkey);
  ASSERT_TRUE(built_in) << built_in.error();
  EXPECT_EQ(key_id_text(built_in->key_id), "9B98C4592C2C2486");
  // In order: nothing at all, text that is not Base64, a comment line without a key, a key file
  // that has lost the first 20 characters and with them its comment label, and a key line that
  // decodes to just two bytes.
  for (const auto& bad : {std::string(), std::string("not base64!"), base64("untrusted comment: x\n"),
                          base64(read_file(s_keys.public_file).substr(20)), base64("untrusted comment: x\nRWQ=\n")}) {
    EXPECT_FALSE(read_public_key(bad)) << bad;
  }
}

}  // namespace
