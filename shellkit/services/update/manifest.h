#pragma once
// The release manifest an update endpoint serves (latest.json), and the
// package it names for this platform.
//
//   {"version": "1.2.0",                      or "name"; leading "v"s ignored
//    "notes": "...",                          optional
//    "pub_date": "2026-12-14T09:00:00Z",      optional, RFC 3339 when present
//    "platforms": {"linux-x86_64-app": {"url": "https://...", "signature": "..."}, ...}}
//
// or, without "platforms", "url" and "signature" at the top level for every
// platform. Other members are ignored; a member named twice makes the
// manifest invalid.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shellkit/services/update/semver.h"

namespace shellkit::services::update {

// Where a package is and what signs it.
struct PackageSource {
  std::string url;        // an absolute https URL, as our URL parser serializes it
  std::string signature;  // Base64 of the minisign signature text
};

struct Manifest {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  nlohmann::json platforms;           // an object, or null when the flat form is used
  std::optional<PackageSource> flat;  // the flat form's package, for every platform
};

// Reads a manifest body. An error means the body is no valid manifest (the
// next endpoint is asked).
std::expected<Manifest, std::string> parse_manifest(std::string_view body);

// The package for the first of `keys` whose entry has a usable "url" and
// "signature"; with the flat form, its package. An error when "platforms"
// names none of the keys usably.
std::expected<PackageSource, std::string> package_for(const Manifest& manifest, std::span<const std::string> keys);

}  // namespace shellkit::services::update
