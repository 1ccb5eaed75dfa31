#include "shellkit/app/document_start_bundle.h"

namespace shellkit {

std::string document_start_bundle(std::span<const std::string> parts) {
  std::string bundle;
  std::size_t size = 0;
  for (const std::string& part : parts) {
    size += part.size() + 48;
  }
  bundle.reserve(size);
  for (const std::string& part : parts) {
    // The line breaks keep a part's last line comment from swallowing the
    // block's end.
    bundle += "try {\n";
    bundle += part;
    bundle += "\n} catch (error) { reportError(error); }\n";
  }
  return bundle;
}

}  // namespace shellkit
