#pragma once
// The trusted comment of a release's signature. scripts/release signs each
// package with the comment "<package name> <version> <platform>" (for
// example "kestrune-desktop 0.2.2 linux-x86_64"); being signed, it cannot be
// changed by whoever serves the package, so it pins the version a package
// was released as.

#include <expected>
#include <string>
#include <string_view>

namespace shellkit::services::update {

// A comment that begins with `package_name` and a space is a release's: it
// must name exactly `version` and `platform`. Any other comment claims
// nothing (the package's own marker still has to name the version).
std::expected<void, std::string> check_release_comment(std::string_view comment, std::string_view package_name,
                                                       std::string_view version, std::string_view platform);

}  // namespace shellkit::services::update
