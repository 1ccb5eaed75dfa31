/*
 * Looks up the libsodium functions by name at run time and hands them out as one table kept in a
 * static. libsodium reports a failure to its caller, while loaded_libsodium ends the process on
 * one.
 */
#include "shellkit/support/libsodium_functions.h"

#include <cstdio>
#include <cstdlib>

#include "shellkit/support/shared_library.h"

namespace shellkit::support {

namespace {

// The library's name as the run-time package installs it (the soname).
constexpr char libsodium_soname[] = "libsodium.so.23";

}  // namespace

std::expected<const Libsodium*, std::string> libsodium() {
  static LibraryFunctions<Libsodium> loaded;
  return loaded.get("libsodium", libsodium_soname, [](void* library, Libsodium& f) -> std::string {
    int (*init)() = nullptr;
    // The chain stops at the first name not found, and init is not called unless all of them were
    // found.
    const bool found =
        find_function(library, "sodium_init", init) && find_function(library, "sodium_memcmp", f.memcmp) &&
        find_function(library, "sodium_bin2hex", f.bin2hex) &&
        find_function(library, "crypto_hash_sha256", f.hash_sha256) && find_function(library, "crypto_auth", f.auth) &&
        find_function(library, "crypto_auth_keygen", f.auth_keygen) &&
        find_function(library, "crypto_generichash", f.generichash) &&
        find_function(library, "crypto_sign_verify_detached", f.sign_verify_detached);
    if (!found) {
      return "libsodium lacks a function this program uses";
    }
    // sodium_init returns 1 when the library was already initialized, so just a negative result is
    // a failure.
    return init() < 0 ? "libsodium cannot start" : "";
  });
}

const Libsodium& loaded_libsodium() {
  const auto functions = libsodium();
  if (!functions) {
    std::fprintf(stderr, "%s\n", functions.error().c_str());
    std::abort();
  }
  return **functions;
}

}  // namespace shellkit::support
