#pragma once
// Keys and signatures made by the minisign tool itself, never by our code.

#include <filesystem>
#include <string>

namespace kestrune::testing {

struct MinisignKeys {
  std::filesystem::path public_file;
  std::filesystem::path secret_file;
  std::string pubkey_setting;  // the updater's "pubkey": Base64 of the public key file
};

enum class MinisignAlgorithm { prehashed, legacy };

// A new key pair without a password in `folder`; fails the test on error.
MinisignKeys make_minisign_keys(const std::filesystem::path& folder);

// Signs `file` (writing <file>.minisig) and returns what a release manifest
// carries: the Base64 of the signature file's text. Fails the test on error.
std::string minisign_sign(const MinisignKeys& keys, const std::filesystem::path& file, MinisignAlgorithm algorithm,
                          const std::string& trusted_comment = "kestrune test package");

std::string base64(const std::string& bytes);
std::string read_file(const std::filesystem::path& file);

}  // namespace kestrune::testing
