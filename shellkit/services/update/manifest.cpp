/*
 * Turns the body of an update manifest into a Manifest and later picks the package for one
 * platform from it. parse_manifest checks the version, notes and date at once but keeps the
 * entries of "platforms" unread; package_for reads an entry only when one of its keys names it. A
 * malformed entry for some other platform therefore does not spoil the manifest. Both forms get
 * their package through read_source, so the same demands on URL and signature hold for both.
 */
#include "shellkit/services/update/manifest.h"

#include "shellkit/services/update/rfc3339.h"
#include "shellkit/support/json_strict.h"
#include "shellkit/url/url.h"

namespace shellkit::services::update {

using json = nlohmann::json;

namespace {

// An optional text member: absent or null is no value; another type is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    // A success that holds an empty optional, which callers tell apart from the error for a wrong
    // type.
    return std::nullopt;
  }
  if (!it->is_string()) {
    return std::unexpected(std::string("\"") + key + "\" is not a string");
  }
  return it->get<std::string>();
}

// "url" and "signature" of an entry, the URL only over https.
std::expected<PackageSource, std::string> read_source(const json& entry) {
  if (!entry.is_object()) {
    return std::unexpected("not an object");
  }
  const auto url = entry.find("url");
  const auto signature = entry.find("signature");
  if (url == entry.end() || !url->is_string() || signature == entry.end() || !signature->is_string()) {
    return std::unexpected("no \"url\" and \"signature\" strings");
  }
  const auto parsed = url::Url::parse(url->get<std::string>());
  if (!parsed) {
    return std::unexpected("the package URL is not an absolute URL");
  }
  if (parsed->scheme() != "https") {
    return std::unexpected("the package URL is not an https URL");
  }
  if (signature->get_ref<const std::string&>().empty()) {
    return std::unexpected("the signature is empty");
  }
  // The parser's serialized form goes on instead of the manifest's own text, so the URL used later
  // is the one whose scheme was checked.
  return PackageSource{parsed->href(), signature->get<std::string>()};
}

}  // namespace

std::expected<Manifest, std::string> parse_manifest(std::string_view body) {
  auto document = parse_json_unique_keys(body);
  if (!document || !document->is_object()) {
    return std::unexpected("the manifest is not a JSON object with distinct member names");
  }
  Manifest manifest;

  auto version_it = document->find("version");
  // "name" counts only when "version" is absent; a "version" of the wrong type is an error and
  // does not fall back.
  if (version_it == document->end()) {
    version_it = document->find("name");
  }
  if (version_it == document->end() || !version_it->is_string()) {
    return std::unexpected("the manifest has no version text");
  }
  std::string_view version_text = version_it->get_ref<const std::string&>();
  // "vv1.2.0" becomes "1.2.0"; a text of nothing but "v" reaches the version parser empty.
  while (version_text.starts_with('v')) {
    version_text.remove_prefix(1);
  }
  auto version = parse_semver(version_text);
  if (!version) {
    return std::unexpected("the version is not a semantic version: " + version_it->get<std::string>());
  }
  manifest.version = std::move(*version);

  auto notes = optional_text(*document, "notes");
  if (!notes) {
    return std::unexpected(notes.error());
  }
  manifest.notes = std::move(*notes);
  auto pub_date = optional_text(*document, "pub_date");
  if (!pub_date) {
    return std::unexpected(pub_date.error());
  }
  if (*pub_date && !is_rfc3339_timestamp(**pub_date)) {
    return std::unexpected("\"pub_date\" is not an RFC 3339 timestamp: " + **pub_date);
  }
  manifest.pub_date = std::move(*pub_date);

  // A "platforms" member decides the form even beside a top-level "url". An empty object passes
  // here and fails in package_for; null is refused as no object.
  if (const auto platforms = document->find("platforms"); platforms != document->end()) {
    if (!platforms->is_object()) {
      return std::unexpected("\"platforms\" is not an object");
    }
    manifest.platforms = std::move(*platforms);  // moved, never copied
    return manifest;
  }
  auto flat = read_source(*document);
  if (!flat) {
    return std::unexpected("without \"platforms\": " + flat.error());
  }
  manifest.flat = std::move(*flat);
  return manifest;
}

std::expected<PackageSource, std::string> package_for(const Manifest& manifest, std::span<const std::string> keys) {
  if (manifest.flat) {
    return *manifest.flat;
  }
  std::string tried;
  // The order of the keys is the order of preference. An entry that read_source refuses is passed
  // over like a missing one, so a later key can still supply the package.
  for (const auto& key : keys) {
    const auto entry = manifest.platforms.find(key);
    if (entry == manifest.platforms.end()) {
      continue;
    }
    if (auto source = read_source(*entry)) {
      return source;
    }
  }
  for (const auto& key : keys) {
    tried += (tried.empty() ? "" : ", ") + key;
  }
  return std::unexpected("the manifest has no usable package for " + tried);
}

}  // namespace shellkit::services::update
