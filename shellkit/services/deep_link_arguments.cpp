/*
 * Picks the application's deep links out of launch arguments, skipping whatever does not qualify.
 * only_deep_links applies the same test to each argument singly.
 */
#include "shellkit/services/deep_link_arguments.h"

#include <algorithm>

#include "shellkit/url/url.h"

namespace shellkit::services {

std::vector<std::string> deep_link_urls(std::span<const std::string> arguments, std::span<const std::string> schemes) {
  std::vector<std::string> urls;
  for (const std::string& argument : arguments) {
    // The limit counts accepted URLs, not arguments.
    if (urls.size() == max_deep_link_urls) {
      break;
    }
    if (argument.size() > max_deep_link_bytes) {
      continue;
    }
    auto url = url::Url::parse(argument);  // no base: absolute URLs only
    // Measured again because normalising can lengthen a URL, for instance by percent-encoding.
    if (!url || url->href().size() > max_deep_link_bytes ||
        std::find(schemes.begin(), schemes.end(), url->scheme()) == schemes.end()) {
      continue;
    }
    urls.push_back(url->href());
  }
  return urls;
}

bool only_deep_links(std::span<const std::string> arguments, std::span<const std::string> schemes) {
  // all_of is true for an empty range, hence the separate test.
  return !arguments.empty() && std::all_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
    return !deep_link_urls(std::span(&argument, 1), schemes).empty();
  });
}

}  // namespace shellkit::services
