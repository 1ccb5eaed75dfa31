/*
 * Splits a signature's comment at spaces and compares its words with the expected package name,
 * version and platform.
 */
#include "shellkit/services/update/release_comment.h"

#include <vector>

namespace shellkit::services::update {

std::expected<void, std::string> check_release_comment(std::string_view comment, std::string_view package_name,
                                                       std::string_view version, std::string_view platform) {
  std::vector<std::string_view> words;
  for (std::string_view rest = comment; !rest.empty();) {
    const auto space = rest.find(' ');
    words.push_back(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  // Only a first word equal to the whole name makes the comment binding: "app-x 1.0.0 p" claims
  // nothing for "app", while "app" alone is refused below for having one word, not three.
  if (words.empty() || words.front() != package_name) {
    return {};
  }
  if (words.size() != 3 || words[1] != version || words[2] != platform) {
    return std::unexpected("the package was signed as \"" + std::string(comment) + "\", not as version " +
                           std::string(version) + " for " + std::string(platform));
  }
  return {};
}

}  // namespace shellkit::services::update
