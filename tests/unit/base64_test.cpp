// The updater's Base64 decoder against libsodium's (standard alphabet,
// padding required, nothing ignored), which minisign's files were read
// with before: the same texts accepted, to the same bytes, the same refused.

#include <gtest/gtest.h>

#include <sodium.h>

#include <optional>
#include <random>
#include <string>

#include "shellkit/services/update/base64.h"
#include "tests/support/minisign_tool.h"

namespace {

using shellkit::services::update::decode_base64;

std::optional<std::string> libsodium_decode(const std::string& text) {
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

TEST(Base64, DecodesWhatLibsodiumEncodes) {
  std::mt19937 random(43);
  for (std::size_t length = 0; length < 200; ++length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(random() & 0xFF);
    }
    const std::string text = kestrune::testing::base64(bytes);
    EXPECT_EQ(decode_base64(text), bytes) << text;
  }
}

TEST(Base64, AcceptsAndRefusesAsLibsodiumDoes) {
  // Every text of up to four characters over letters of each kind (the
  // alphabet's edges, the padding, the URL-safe alphabet's own, white
  // space), alone and after a whole group.
  const std::string letters = "AQBg/+=-_ \n";
  std::vector<std::string> texts = {""};
  for (std::size_t from = 0; from < texts.size(); ++from) {
    if (texts[from].size() < 4) {
      for (const char letter : letters) {
        texts.push_back(texts[from] + letter);
      }
    }
  }
  for (const auto& text : texts) {
    EXPECT_EQ(decode_base64(text), libsodium_decode(text)) << '"' << text << '"';
    EXPECT_EQ(decode_base64("QUJD" + text), libsodium_decode("QUJD" + text)) << "\"QUJD" << text << '"';
  }
}

}  // namespace
