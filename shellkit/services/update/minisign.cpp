/*
 * Reads minisign key and signature files out of their Base64 wrapping and verifies data against
 * them. Each file is decoded twice: the setting or manifest text gives the file, then single lines
 * of it give fixed-size binary records whose parts are copied out by offset. The readers check
 * form only; whether a signature is genuine is decided in verify_signature, so nothing in a
 * Signature, its trusted comment included, should be relied on before that has succeeded.
 */
#include "shellkit/services/update/minisign.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "shellkit/services/update/base64.h"
#include "shellkit/support/libsodium_functions.h"

namespace shellkit::services::update {

namespace {

// Nothing a key or signature file holds comes near this; it bounds what an
// outside text can make us decode.
constexpr std::size_t max_file_text = 16 * 1024;

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Standard Base64 with padding, the whole text, nothing ignored; bounded.
std::optional<std::string> base64_decode(std::string_view text) {
  // The bound is on the encoded text: 32768 characters, which decode to at most 24576 bytes.
  if (text.size() > max_file_text * 2) {
    return std::nullopt;
  }
  return decode_base64(text);
}

// The lines of a file's text, each without its "\r\n" or "\n"; empty lines
// at the end are dropped.
std::vector<std::string_view> lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. "a\r\n\nb\n\n" gives "a", "",
  // "b": an empty line in the middle stays and counts towards the number of lines the readers
  // expect.
  std::vector<std::string_view> found;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    auto line = text.substr(0, newline);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    found.push_back(line);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  while (!found.empty() && found.back().empty()) {
    found.pop_back();
  }
  return found;
}

// Copies exactly N bytes without looking at the size of `from`; callers check the length of the
// whole record first.
template <std::size_t N>
void copy_bytes(std::array<unsigned char, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

bool ed25519_verify(const support::Libsodium& sodium, const std::array<unsigned char, 64>& signature,
                    std::string_view message, const std::array<unsigned char, 32>& key) {
  // libsodium returns 0 for a signature that verifies.
  return sodium.sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign shows the id as a little-endian 64-bit number.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 print as
  // 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    text += hex[*it >> 4];
    text += hex[*it & 0xF];
  }
  return text;
}

std::expected<PublicKey, std::string> read_public_key(std::string_view base64_of_key_file) {
  const auto file = base64_decode(base64_of_key_file);
  if (!file) {
    return std::unexpected("the public key setting is not Base64");
  }
  const auto found = lines(*file);
  if (found.size() != 2 || !found[0].starts_with(untrusted_prefix)) {
    return std::unexpected("the public key setting is not a minisign public key file");
  }
  const auto bytes = base64_decode(found[1]);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10 below.
  if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed") {
    return std::unexpected("the public key line is not an Ed25519 minisign key");
  }
  PublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

std::expected<Signature, std::string> read_signature(std::string_view base64_of_signature_file) {
  const auto file = base64_decode(base64_of_signature_file);
  if (!file) {
    return std::unexpected("the signature is not Base64");
  }
  const auto found = lines(*file);
  if (found.size() != 4 || !found[0].starts_with(untrusted_prefix) || !found[2].starts_with(trusted_prefix)) {
    return std::unexpected("the signature is not a minisign signature file");
  }
  const auto bytes = base64_decode(found[1]);
  // 74 bytes: 2 of algorithm, 8 of key id, 64 of signature.
  if (!bytes || bytes->size() != 74) {
    return std::unexpected("the signature line is malformed");
  }
  Signature signature;
  const std::string_view algorithm = std::string_view(*bytes).substr(0, 2);
  // The two algorithms differ only in the case of the second letter, so this comparison must stay
  // case-sensitive.
  if (algorithm == "ED") {
    signature.algorithm = SignatureAlgorithm::prehashed;
  } else if (algorithm == "Ed") {
    signature.algorithm = SignatureAlgorithm::legacy;
  } else {
    return std::unexpected("the signature algorithm is unknown");
  }
  copy_bytes(signature.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*bytes).substr(10, 64));
  // The prefix is cut off because the global signature covers only the text after it.
  signature.trusted_comment = std::string(found[2].substr(trusted_prefix.size()));
  const auto global = base64_decode(found[3]);
  if (!global || global->size() != 64) {
    return std::unexpected("the global signature line is malformed");
  }
  copy_bytes(signature.global_signature, *global);
  return signature;
}

std::expected<void, std::string> verify_signature(const PublicKey& key, const Signature& signature,
                                                  std::string_view data) {
  const auto loaded = support::libsodium();
  if (!loaded) {
    return std::unexpected(loaded.error());
  }
  const support::Libsodium& sodium = **loaded;
  // The id is only a label and proves nothing, but comparing it first yields a reason that names
  // both keys.
  if (signature.key_id != key.key_id) {
    return std::unexpected("signed with key " + key_id_text(signature.key_id) + ", not with key " +
                           key_id_text(key.key_id));
  }
  bool valid = false;
  // The hash takes the full 64 bytes and no key. BLAKE2b mixes the output length into its result,
  // so a shorter buffer would give another hash, not a prefix of this one.
  if (signature.algorithm == SignatureAlgorithm::prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    sodium.generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    valid = ed25519_verify(sodium, signature.signature,
                           std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size()), key.key);
  } else {
    valid = ed25519_verify(sodium, signature.signature, data, key.key);
  }
  if (!valid) {
    return std::unexpected("the signature does not match the data");
  }
  // The message is the 64 raw signature bytes followed by the comment, which ties the comment to
  // this one signature: a comment taken from another signature file fails here.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (!ed25519_verify(sodium, signature.global_signature, signed_comment, key.key)) {
    return std::unexpected("the trusted comment does not match its signature");
  }
  return {};
}

}  // namespace shellkit::services::update
