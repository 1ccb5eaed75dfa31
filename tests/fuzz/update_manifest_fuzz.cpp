// Throws arbitrary bytes at the release-manifest reader, the platform lookup
// and the version rules: any input is read or refused, never a crash. What is
// read is copied, compared and written out, which walk a value recursively:
// the reader's depth bound keeps them inside the stack (the deep_platforms
// seed nests 20,000 levels).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shellkit/services/update/manifest.h"
#include "shellkit/services/update/rfc3339.h"
#include "shellkit/services/update/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace shellkit::services::update;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<std::string> keys = {"linux-x86_64-app", "linux-x86_64"};
  static const SemVer running = *parse_semver("1.9.3");
  if (auto manifest = parse_manifest(text)) {
    const Manifest copy = *manifest;
    if (copy.platforms != manifest->platforms || copy.platforms.dump().empty()) {
      __builtin_trap();
    }
    (void)package_for(*manifest, keys);
    (void)compare_precedence(manifest->version, running);
    if (to_string(manifest->version).empty()) {
      __builtin_trap();
    }
  }
  if (auto version = parse_semver(text)) {
    // What was read is written back unchanged.
    if (to_string(*version) != text) {
      __builtin_trap();
    }
    (void)compare_precedence(*version, running);
  }
  (void)is_rfc3339_timestamp(text);
  return 0;
}
