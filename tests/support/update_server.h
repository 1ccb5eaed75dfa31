#pragma once
// The local HTTPS server of the updater's tests (update_server.py): a
// throwaway certificate authority that only the tests' settings trust,
// files served from a folder, and a record of every request.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/process.h"

namespace kestrune::testing {

class UpdateServer {
 public:
  // Serves `root` at /files/; keeps its certificates and log in `work`.
  // Fails the test when the server does not start.
  UpdateServer(const std::filesystem::path& root, const std::filesystem::path& work);

  // https://localhost:<port><path>
  std::string url(const std::string& path) const;
  std::filesystem::path ca_file() const { return m_work / "ca.pem"; }
  // Every request so far: {"path", "accept", "userAgent"}.
  std::vector<nlohmann::json> requests() const;
  void clear_requests() const;

 private:
  std::filesystem::path m_work;
  std::unique_ptr<ChildProcess> m_process;
  int m_port = 0;
};

// The tests' own helper scripts.
std::filesystem::path support_script(const std::string& name);
std::string python();

}  // namespace kestrune::testing
