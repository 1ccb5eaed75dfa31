#include "shellkit/services/deep_link_arguments.h"

#include <algorithm>

#include "shellkit/url/url.h"

namespace shellkit::services {

std::vector<std::string> deep_link_urls(std::span<const std::string> arguments,
                                        std::span<const std::string> schemes) {
  std::vector<std::string> urls;
  for (const std::string& argument : arguments) {
    if (urls.size() == max_deep_link_urls) {
      break;
    }
    if (argument.size() > max_deep_link_bytes) {
      continue;
    }
    auto url = url::Url::parse(argument);  // no base: absolute URLs only
    if (!url || url->href().size() > max_deep_link_bytes ||
        std::find(schemes.begin(), schemes.end(), url->scheme()) == schemes.end()) {
      continue;
    }
    urls.push_back(url->href());
  }
  return urls;
}

}  // namespace shellkit::services
