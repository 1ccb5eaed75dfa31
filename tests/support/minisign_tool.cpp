/*
 * Drives the minisign command line tool to make a key pair and to sign files, then hands back the
 * text of the files it wrote as Base64. Both steps go through run_process and check its status
 * with EXPECT_EQ, so a failed run marks the test as failed while the function still returns.
 * Signing reads the secret key from the path in MinisignKeys, so the key folder must still exist
 * by then.
 */
#include "tests/support/minisign_tool.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>

#include "tests/support/process.h"

namespace kestrune::testing {

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64(const std::string& bytes) {
  // The macro counts the terminating NUL that sodium_bin2base64 writes: 3 bytes need 5 characters
  // here, cut to 4 by the resize.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

MinisignKeys make_minisign_keys(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  MinisignKeys keys{folder / "minisign.pub", folder / "minisign.key", {}};
  // -W leaves out the password, which would otherwise be prompted for, and -f replaces key files
  // already in the folder.
  const auto made =
      run_process({"minisign", "-G", "-f", "-W", "-p", keys.public_file.string(), "-s", keys.secret_file.string()});
  EXPECT_EQ(made.status, 0) << made.output;
  keys.pubkey_setting = base64(read_file(keys.public_file));
  return keys;
}

std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, MinisignAlgorithm algorithm,
                          const std::string& trusted_comment) {
  const std::filesystem::path signature = file.string() + ".minisig";
  std::vector<std::string> argv{"minisign", "-S",           "-s", keys.secret_file.string(),
                                "-m",       file.string(),  "-x", signature.string(),
                                "-t",       trusted_comment};
  if (algorithm == MinisignAlgorithm::legacy) {
    // Index 2 is right after "-S", so the flag does not come between another option and its value.
    argv.insert(argv.begin() + 2, "-l");
  }
  const auto signed_file = run_process(argv);
  EXPECT_EQ(signed_file.status, 0) << signed_file.output;
  return base64(read_file(signature));
}

}  // namespace kestrune::testing
