// The page's path operations on any bytes: parts split at NUL bytes. Beyond
// not crashing: normalizing is idempotent, join gives a normalized path and
// resolve an absolute one without "." or ".." segments.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shellkit/operations/posix_path.h"

namespace path = shellkit::operations::path;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= input.size()) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    parts.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  for (const auto& p : parts) {
    const std::string normal = path::normalize(p);
    if (path::normalize(normal) != normal) {
      std::abort();
    }
    (void)path::basename(p, ".x");
    (void)path::dirname(p);
    (void)path::extname(p);
  }
  const std::string joined = path::join(parts);
  if (path::normalize(joined) != joined) {
    std::abort();
  }
  const std::string resolved = path::resolve(parts, "/cwd");
  if (!path::is_absolute(resolved) || resolved.find("/./") != std::string::npos ||
      resolved.find("/../") != std::string::npos || resolved.ends_with("/..")) {
    std::abort();
  }
  return 0;
}
