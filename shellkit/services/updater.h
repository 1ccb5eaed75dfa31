#pragma once
// The updater: asks the release endpoints whether a newer version is
// offered, downloads and verifies the offered package, installs it in place
// of the running installation, and restarts into it.
//
// Settings ("updater"):
//   "endpoints"  list of https URLs of release manifests, asked in order
//   "pubkey"     the update-signing minisign public key: Base64 of its file
// and, for tests and special deployments (all optional):
//   "installDir"            the install folder; default: the one holding the
//                           running program as bin/<executable>
//   "caFile"                certificate authorities to trust instead of the system's
//   "connectTimeoutSeconds", "lowSpeedTimeSeconds"   default 30 each
//   "manifestTimeoutSeconds"   the whole of a manifest's transfer; default 60
//   "packageTimeoutSeconds", "packageMinimumBytesPerSecond"
//                           a package's transfer may take the longer of the first
//                           (default 120) and its announced size at the second
//                           (default 64 KiB/s); without an announced size, as
//                           for the largest package allowed
//   "longestTransferSeconds"   no transfer of a manifest or a package takes
//                           longer, whatever size is announced; default 300
//   "maxManifestBytes", "maxPackageBytes", "maxUnpackedBytes"
//                           default 1 MiB, 512 MiB, 2 GiB
//
// With no endpoint or no key, or when the installation may not be replaced
// (not a marked install folder, owned by the package manager, or not
// writable by the user), the updater is not available; nothing ever asks for
// administrator rights.
//
// Threading: check, download and install block on the network and the disk
// (each transfer for at most its deadline): call them off the UI thread,
// on worker() so that a slow update server holds up no other kind of work.
// They may run on several threads at once; installs are taken one at a time.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shellkit/app/app.h"
#include "shellkit/services/update/https_get.h"
#include "shellkit/services/update/install_failure.h"
#include "shellkit/services/update/manifest.h"
#include "shellkit/services/update/minisign.h"
#include "shellkit/services/update/semver.h"
#include "shellkit/support/executor.h"

namespace shellkit::services {

// A newer version an endpoint offers.
struct UpdateOffer {
  std::string version;  // normalised: a semantic version without leading "v"
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  update::PackageSource package;
};

class Updater final : public Service {
 public:
  // Its settings are the application's identity (the program's version,
  // package and executable names) and the "updater" settings.
  Updater();
  std::string_view name() const override { return "updater"; }
  // Reads the settings; malformed ones (a wrong type, an endpoint that is not
  // an https URL, a key that is no minisign public key) fail the build.
  Status on_build(App& app) override;

  const std::vector<std::string>& endpoints() const { return m_endpoints; }
  const std::string& pubkey() const { return m_pubkey_text; }

  // The canonical path of the installation that an install would replace, or
  // why the updater cannot work here.
  Result<std::filesystem::path> installation() const;

  // Asks each endpoint in turn for its manifest. nullopt: no newer version
  // (an endpoint answered 204, or the manifest's version is not newer). An
  // error: no endpoint gave a valid manifest, or it has no package for this
  // platform.
  Result<std::optional<UpdateOffer>> check() const;
  // The offered package's bytes, verified against the key; a signature that
  // names the release (scripts/release's trusted comment) must name the
  // offered version and this platform. A failure names its step (download
  // or signature) and why.
  std::expected<std::string, update::InstallFailure> download(const UpdateOffer& offer) const;
  // Replaces the installation with the verified package, which must hold
  // the offered version (newer than the running one); returns the path of
  // the installed program. A second install while one runs, or after one
  // succeeded, fails. A failure names its step (space, unpacking or swap)
  // and why.
  std::expected<std::filesystem::path, update::InstallFailure> install(const UpdateOffer& offer,
                                                                       std::string_view package) const;

  // The one worker that update work runs on, apart from the application's
  // async runtime. Any thread.
  Executor& worker() const { return m_worker; }

  // Tried in this order: linux-<arch>-app, then linux-<arch>.
  std::span<const std::string> platform_keys() const { return m_platform_keys; }
  // "<product>/<version> (linux-<arch>; updater)"
  const std::string& user_agent() const { return m_user_agent; }

 private:
  std::string m_executable_name;  // the program an install folder holds as bin/<name>
  std::vector<std::string> m_endpoints;
  std::string m_pubkey_text;
  std::optional<update::PublicKey> m_key;
  std::optional<update::SemVer> m_current;
  std::vector<std::string> m_platform_keys;
  std::string m_user_agent;
  std::string m_identifier;
  std::string m_package_name;
  std::filesystem::path m_install_dir;
  update::HttpsLimits m_manifest_limits;
  update::HttpsLimits m_package_limits;
  std::uint64_t m_max_unpacked = std::uint64_t{2} << 30;
  mutable std::mutex m_install_mutex;
  mutable bool m_installed = false;  // under m_install_mutex
  // Last: its destructor finishes the queued jobs while the rest still stands.
  mutable Executor m_worker{1};
};

}  // namespace shellkit::services
