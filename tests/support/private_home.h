#pragma once
// A home folder of the test's own while it lives: HOME and XDG_RUNTIME_DIR
// point into it (the tray writes its pictures there), the XDG cache and
// configuration folders follow HOME, and the environment is put back after.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace shellkit::testing {

class PrivateHome {
 public:
  // Makes home with its runtime (owner-only), .cache and .config folders.
  explicit PrivateHome(std::filesystem::path home) : m_home(std::move(home)) {
    for (const char* name : {"runtime", ".cache", ".config"}) {
      std::filesystem::create_directories(m_home / name);
    }
    std::filesystem::permissions(m_home / "runtime", std::filesystem::perms::owner_all);
    for (const char* name : variables) {
      if (const char* value = std::getenv(name)) {
        m_saved[name] = value;
      }
    }
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_home / "runtime").c_str(), 1);
    unsetenv("XDG_CACHE_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  ~PrivateHome() {
    for (const char* name : variables) {
      if (const auto it = m_saved.find(name); it != m_saved.end()) {
        setenv(name, it->second.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  const std::filesystem::path& path() const { return m_home; }

 private:
  static constexpr const char* variables[] = {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"};
  std::filesystem::path m_home;
  std::map<std::string, std::string> m_saved;
};

}  // namespace shellkit::testing
