// Throws arbitrary bytes at the minisign readers and the verifier: as a
// manifest's Base64 signature, as the raw signature text, and as a key
// setting. Any input is refused or verified, never a crash.

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shellkit/services/update/minisign.h"

namespace {

std::string base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace shellkit::services::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A key of minisign's own making (its secret half was thrown away).
  static const auto key = read_public_key(
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOUI5OEM0NTkyQzJDMjQ4NgpSV1NHSkN3c1djU1ltL256MHdnVlk4eXJ6TDc1"
      "bUsxZGltbFM2TE02elc0SzV4Z2ZRNzkydWdCaAo=");
  if (!key) {
    __builtin_trap();
  }
  for (const auto& signature : {read_signature(text), read_signature(base64(text))}) {
    if (signature) {
      (void)verify_signature(*key, *signature, text);
    }
  }
  (void)read_public_key(text);
  (void)read_public_key(base64(text));
  return 0;
}
