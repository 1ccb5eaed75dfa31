/*
 * Starts the Python server script as a child process and learns its port from the first line it
 * prints. The work folder ties the two together: the script is told to log to requests.jsonl
 * there, and requests and clear_requests work on that same file. The child lives as long as the
 * UpdateServer that owns it.
 */
#include "tests/support/update_server.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kestrune::testing {

std::filesystem::path support_script(const std::string& name) {
  return std::filesystem::path(KESTRUNE_TEST_SUPPORT_DIR) / name;
}

std::string python() { return KESTRUNE_TEST_PYTHON; }

UpdateServer::UpdateServer(const std::filesystem::path& root, const std::filesystem::path& work) : m_work(work) {
  std::filesystem::create_directories(root);
  std::filesystem::create_directories(work);
  m_process = std::make_unique<ChildProcess>(
      std::vector<std::string>{python(), support_script("update_server.py").string(), "--root", root.string(), "--work",
                               work.string(), "--log", (work / "requests.jsonl").string()});
  // Blocks until the script prints a line or closes its output, so the port is known before any
  // URL is built.
  const std::string line = m_process->read_line();
  if (line.starts_with("serving ")) {
    // "serving " is 8 characters long, so "serving 8443" gives 8443.
    m_port = std::stoi(line.substr(8));
  }
  EXPECT_NE(m_port, 0) << "the update server did not start: " << line;
}

std::string UpdateServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(m_port) + path;
}

std::vector<nlohmann::json> UpdateServer::requests() const {
  std::vector<nlohmann::json> found;
  std::ifstream log(m_work / "requests.jsonl");
  std::string line;
  // One JSON value per line; with no log file the first getline fails and the result is empty.
  while (std::getline(log, line)) {
    found.push_back(nlohmann::json::parse(line));
  }
  return found;
}

void UpdateServer::clear_requests() const { std::filesystem::remove(m_work / "requests.jsonl"); }

}  // namespace kestrune::testing
