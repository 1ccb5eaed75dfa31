#pragma once
// minisign signatures, verified with libsodium.
//
// A public key file has an untrusted comment line, then the Base64 of
// "Ed" + key id (8 bytes) + Ed25519 public key (32 bytes). A signature file
// (.minisig) has four lines:
//
//   untrusted comment: <text>
//   Base64 of algorithm (2 bytes) + key id (8) + Ed25519 signature (64)
//   trusted comment: <text>
//   Base64 of the global signature (64): Ed25519 over signature + trusted comment
//
// The algorithm "ED" signs the BLAKE2b-512 hash of the file (pre-hashed,
// minisign's default); the legacy "Ed" signs the file itself.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace shellkit::services::update {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<unsigned char, 32> key{};
};

enum class SignatureAlgorithm { legacy, prehashed };

struct Signature {
  SignatureAlgorithm algorithm = SignatureAlgorithm::prehashed;
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};
};

// The updater's key setting: the Base64 of a whole public key file.
std::expected<PublicKey, std::string> read_public_key(std::string_view base64_of_key_file);

// A manifest's signature: the Base64 of a whole .minisig file.
std::expected<Signature, std::string> read_signature(std::string_view base64_of_signature_file);

// Checks that `key` made `signature` over exactly `data`: the key ids match,
// the signature verifies over the data (or its hash), and the global
// signature verifies over the signature and the trusted comment.
std::expected<void, std::string> verify_signature(const PublicKey& key, const Signature& signature,
                                                  std::string_view data);

// A key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

}  // namespace shellkit::services::update
