#pragma once

#include <sodium.h>

#include <expected>
#include <string>

namespace shellkit::support {

// The functions of libsodium that the program uses: verifying updates,
// sealing notification clicks, the sign-in's challenge and comparisons. The
// library is opened (and set up) when one of them is first needed rather
// than linked: linked, it was mapped, relocated and partly paged in at every
// start for work most runs never do.
struct Libsodium {
  decltype(&sodium_memcmp) memcmp = nullptr;
  decltype(&sodium_bin2hex) bin2hex = nullptr;
  decltype(&crypto_hash_sha256) hash_sha256 = nullptr;
  decltype(&crypto_auth) auth = nullptr;
  decltype(&crypto_auth_keygen) auth_keygen = nullptr;
  decltype(&crypto_generichash) generichash = nullptr;
  decltype(&crypto_sign_verify_detached) sign_verify_detached = nullptr;
};

// Opens libsodium once per process (it stays loaded), finds its functions
// and runs sodium_init; "libsodium cannot start" when it cannot be set up,
// or the reason when the library or one of its functions is missing. Any
// thread may call it.
std::expected<const Libsodium*, std::string> libsodium();

// libsodium's functions for code that has nothing to answer with when they
// are missing (a seal, a challenge, a text to decode). The packages depend on
// the library, as the program did when it was linked: when it still cannot
// be loaded, says why on standard error and ends the process.
const Libsodium& loaded_libsodium();

}  // namespace shellkit::support
