/*
 * Turns the "updater" settings into limits, keys and endpoints, and then takes an update through
 * three calls: check() finds an offer, download() fetches and verifies its bytes, and install()
 * puts them in place of the installation. on_build() must run first, since the later calls read
 * the members it fills. A setup in which updates cannot work still builds; installation() gives
 * the reason, and both check() and install() go through it before doing anything else. Failures
 * come back as values, and install() tags its own with the step that failed. The only state
 * changed after the build is m_installed, under the install mutex.
 */
#include "shellkit/services/updater.h"

#include "shellkit/services/update/install_folder.h"
#include "shellkit/services/update/package_install.h"
#include "shellkit/services/update/release_comment.h"
#include "shellkit/url/url.h"

namespace shellkit::services {

namespace {

// The processor name in the release manifest's platform keys.
constexpr std::string_view processor_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  // An empty name leaves m_platform_keys empty, which installation() and download() turn into an
  // error.
  return "";
#endif
}

bool successful(long status) { return status >= 200 && status < 300; }

// An absent key succeeds and leaves `into` untouched, so whatever the caller put there beforehand
// is the default. A value that cannot be converted becomes an error naming the key instead of an
// exception.
template <typename T>
Status read_optional(const nlohmann::json& settings, const char* key, T& into) {
  const auto it = settings.find(key);
  if (it == settings.end()) {
    return {};
  }
  try {
    into = it->get<T>();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("malformed updater setting \"") + key + "\": " + e.what());
  }
  return {};
}

}  // namespace

Updater::Updater() {
  m_manifest_limits.max_body = std::size_t{1} << 20;
  m_manifest_limits.deadline = std::chrono::seconds(60);
  m_package_limits.max_body = std::size_t{512} << 20;
  m_package_limits.deadline = std::chrono::seconds(120);
  // In bytes per second. At this rate an announced 12 MiB package needs 192 seconds, so it gets
  // that instead of the 120 above; a 5 MiB one would need 80 and keeps the 120.
  m_package_limits.deadline_rate = 64 * 1024;
  if (const auto processor = processor_name(); !processor.empty()) {
    // The order matters twice: the first key is preferred when a package is looked up, and
    // download() takes the last one as the platform a signature names.
    m_platform_keys = {"linux-" + std::string(processor) + "-app", "linux-" + std::string(processor)};
  }
}

Status Updater::on_build(App& app) {
  const auto& settings = app.settings();
  m_identifier = settings.identifier;
  m_package_name = settings.package_name;
  m_executable_name = settings.executable_name;
  // A version that does not parse does not fail the build; m_current stays empty and
  // installation() reports it.
  m_current = update::parse_semver(settings.version);
  m_user_agent =
      settings.product_name + "/" + settings.version + " (linux-" + std::string(processor_name()) + "; updater)";
  const auto it = settings.service_settings.find("updater");
  // Without settings the endpoint list stays empty, so the updater builds but is not available.
  // The identity and user agent above are set by then.
  if (it == settings.service_settings.end()) {
    return {};
  }
  const auto& plugin = *it;
  if (!plugin.is_object()) {
    return std::unexpected("malformed updater settings: not an object");
  }
  std::string install_dir, ca_file;
  // Signed on purpose: a negative setting stays negative and is caught by the check for positive
  // values below, where an unsigned type would wrap it to a huge time-out. Those with a default in
  // the limits start from it, so an absent key changes nothing.
  std::int64_t connect = 30, low_speed = 30;
  std::int64_t longest = m_package_limits.longest.count();
  std::int64_t manifest_deadline = m_manifest_limits.deadline.count();
  std::int64_t package_deadline = m_package_limits.deadline.count();
  std::int64_t package_rate = static_cast<std::int64_t>(m_package_limits.deadline_rate);
  std::uint64_t max_manifest = m_manifest_limits.max_body, max_package = m_package_limits.max_body;
  // The whole list is evaluated, in order, before the loop starts, so every key has been read by
  // the time the first error is returned.
  for (auto read :
       {read_optional(plugin, "endpoints", m_endpoints), read_optional(plugin, "pubkey", m_pubkey_text),
        read_optional(plugin, "installDir", install_dir), read_optional(plugin, "caFile", ca_file),
        read_optional(plugin, "connectTimeoutSeconds", connect),
        read_optional(plugin, "lowSpeedTimeSeconds", low_speed),
        read_optional(plugin, "manifestTimeoutSeconds", manifest_deadline),
        read_optional(plugin, "packageTimeoutSeconds", package_deadline),
        read_optional(plugin, "packageMinimumBytesPerSecond", package_rate),
        read_optional(plugin, "longestTransferSeconds", longest),
        read_optional(plugin, "maxManifestBytes", max_manifest), read_optional(plugin, "maxPackageBytes", max_package),
        read_optional(plugin, "maxUnpackedBytes", m_max_unpacked)}) {
    if (!read) {
      return read;
    }
  }
  for (const auto& endpoint : m_endpoints) {
    const auto url = url::Url::parse(endpoint);
    if (!url || url->scheme() != "https") {
      return std::unexpected("updater endpoint is not an https URL: " + endpoint);
    }
  }
  // No key text is not an error here: m_key stays empty and installation() refuses. Text that is
  // present but unreadable fails the build.
  if (!m_pubkey_text.empty()) {
    auto key = update::read_public_key(m_pubkey_text);
    if (!key) {
      return std::unexpected("updater key: " + key.error());
    }
    m_key = *key;
  }
  if (connect <= 0 || low_speed <= 0 || manifest_deadline <= 0 || package_deadline <= 0 || package_rate <= 0 ||
      longest <= 0) {
    return std::unexpected("updater time-outs and rates must be positive");
  }
  m_install_dir = install_dir;
  for (auto* limits : {&m_manifest_limits, &m_package_limits}) {
    limits->connect_timeout = std::chrono::seconds(connect);
    limits->low_speed_time = std::chrono::seconds(low_speed);
    limits->ca_file = ca_file;
    limits->longest = std::chrono::seconds(longest);
  }
  m_manifest_limits.max_body = static_cast<std::size_t>(max_manifest);
  m_manifest_limits.deadline = std::chrono::seconds(manifest_deadline);
  m_package_limits.max_body = static_cast<std::size_t>(max_package);
  m_package_limits.deadline = std::chrono::seconds(package_deadline);
  m_package_limits.deadline_rate = static_cast<std::uint64_t>(package_rate);
  return {};
}

Result<std::filesystem::path> Updater::installation() const {
  if (m_endpoints.empty()) {
    return std::unexpected("no update endpoint is set");
  }
  if (!m_key) {
    return std::unexpected("no update key is set");
  }
  if (!m_current) {
    return std::unexpected("the running version is not a semantic version");
  }
  if (m_platform_keys.empty()) {
    return std::unexpected("updates are not published for this processor");
  }
  std::filesystem::path folder = m_install_dir;
  if (folder.empty()) {
    std::error_code ec;
    // The kernel keeps this link pointing at the running program's file, so the folder is found
    // whatever the working directory or the command line was.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
      return std::unexpected("cannot find the running program: " + ec.message());
    }
    auto found = update::install_folder_of(executable, m_executable_name);
    if (!found) {
      return std::unexpected(found.error());
    }
    folder = *found;
  }
  // A folder from "installDir" passes through the same check as one found from the running
  // program.
  return update::check_replaceable(folder, m_executable_name, m_identifier, m_package_name);
}

Result<std::optional<UpdateOffer>> Updater::check() const {
  // Only the error is used here. Success also guarantees that m_current holds a value, which the
  // comparison below dereferences.
  if (auto here = installation(); !here) {
    return std::unexpected(here.error());
  }
  std::optional<update::Manifest> manifest;
  std::string failures;
  for (const auto& endpoint : m_endpoints) {
    auto response = update::https_get(endpoint, "application/json", m_user_agent, m_manifest_limits);
    if (!response) {
      failures += endpoint + ": " + response.error() + "; ";
      continue;
    }
    // Must come before the test for success: 204 lies within 200 to 299, and its empty body would
    // then go to the manifest parser. It also ends the search, so later endpoints are not asked
    // and earlier failures are dropped.
    if (response->status == 204) {
      return std::nullopt;
    }
    if (!successful(response->status)) {
      failures += endpoint + ": status " + std::to_string(response->status) + "; ";
      continue;
    }
    auto parsed = update::parse_manifest(response->body);
    if (!parsed) {
      failures += endpoint + ": " + parsed.error() + "; ";
      continue;
    }
    // The first manifest that parses decides, even if its version is old or it lacks this
    // platform; the remaining endpoints are fallbacks for failures only.
    manifest = std::move(*parsed);
    break;
  }
  if (!manifest) {
    return std::unexpected("no endpoint gave a release manifest: " + failures);
  }
  // Looked up before the versions are compared, so a manifest without a package for this platform
  // is an error even when it offers nothing newer.
  auto package = update::package_for(*manifest, m_platform_keys);
  if (!package) {
    return std::unexpected(package.error());
  }
  // With 0.2.2 running, 0.2.2+b is equal and 0.2.2-rc.1 ranks lower, so neither is offered;
  // 0.2.3-rc.1 is.
  if (update::compare_precedence(manifest->version, *m_current) <= 0) {
    return std::nullopt;
  }
  return UpdateOffer{update::to_string(manifest->version), manifest->notes, manifest->pub_date, *package};
}

std::expected<std::string, update::InstallFailure> Updater::download(const UpdateOffer& offer) const {
  using update::InstallFailure;
  using update::InstallStep;
  // installation() is not called here, so this guards the dereference of m_key and the call to
  // back(), which is undefined on an empty vector.
  if (!m_key || m_platform_keys.empty()) {
    return std::unexpected(InstallFailure{InstallStep::signature, "no update key is set, or no platform"});
  }
  auto response = update::https_get(offer.package.url, "application/octet-stream", m_user_agent, m_package_limits);
  if (!response) {
    return std::unexpected(InstallFailure{InstallStep::download, offer.package.url + ": " + response.error()});
  }
  if (!successful(response->status)) {
    return std::unexpected(InstallFailure{InstallStep::download,
                                          offer.package.url + " answered status " + std::to_string(response->status)});
  }
  auto signature = update::read_signature(offer.package.signature);
  if (!signature) {
    return std::unexpected(InstallFailure{InstallStep::signature, signature.error()});
  }
  // Runs before the comment is looked at, so a package that fails verification is reported as such
  // and its comment is never consulted.
  if (auto verified = update::verify_signature(*m_key, *signature, response->body); !verified) {
    return std::unexpected(InstallFailure{InstallStep::signature, verified.error()});
  }
  // The bare key, linux-<arch>, is the platform scripts/release names.
  if (auto named = update::check_release_comment(signature->trusted_comment, m_package_name, offer.version,
                                                 m_platform_keys.back());
      !named) {
    return std::unexpected(InstallFailure{InstallStep::signature, named.error()});
  }
  // The explicit move is needed: a member of a local is not moved implicitly on return, and the
  // body may be hundreds of megabytes.
  return std::move(response->body);
}

std::expected<std::filesystem::path, update::InstallFailure> Updater::install(const UpdateOffer& offer,
                                                                              std::string_view package) const {
  using update::InstallFailure;
  using update::InstallStep;
  // Fails at once instead of waiting for the other install. The lock is held until return, so it
  // covers both the test and the setting of m_installed.
  std::unique_lock lock(m_install_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return std::unexpected(InstallFailure{InstallStep::swap, "another install is running"});
  }
  if (m_installed) {
    return std::unexpected(
        InstallFailure{InstallStep::swap, "an update is installed already; the application restarts into it"});
  }
  // Checked afresh, as the folder may have changed since check() ran.
  auto folder = installation();
  if (!folder) {
    return std::unexpected(InstallFailure{InstallStep::swap, folder.error()});
  }
  const auto offered = update::parse_semver(offer.version);
  if (!offered || !m_current) {
    return std::unexpected(
        InstallFailure{InstallStep::unpacking, "the offered version is not a semantic version: " + offer.version});
  }
  // Filled by position: the three strings must follow the order of InstallTarget's fields, since
  // swapping them would still compile. max_entries is left at its default.
  update::InstallTarget target{*folder,  m_package_name, m_executable_name, m_identifier,
                               *offered, *m_current,     m_max_unpacked};
  if (auto installed = update::install_package(package, target); !installed) {
    return std::unexpected(installed.error());
  }
  // Set only on success, so a failed install can be tried again in the same run.
  m_installed = true;
  // The new folder has taken the old one's place by now, so this same path names the new program.
  return *folder / "bin" / m_executable_name;
}

}  // namespace shellkit::services
