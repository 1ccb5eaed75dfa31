/*
 * Reads the kernel's argument block whole and splits it at its NUL bytes.
 */
#include "shellkit/services/process_arguments.h"

#include <fstream>
#include <iterator>

namespace shellkit::services {

std::vector<std::string> process_arguments() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    // An empty argument is kept: "a\0\0b\0" gives "a", "" and "b", and the final NUL adds no
    // entry.
    const auto end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return arguments;
}

}  // namespace shellkit::services
