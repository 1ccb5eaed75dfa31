#pragma once
// Deep links: URLs of the application's own schemes, as the desktop hands them
// over. Pages may read the URLs that most recently opened the application.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shellkit/app.h"

namespace shellkit::services {

class DeepLink final : public Service {
 public:
  std::string_view name() const override { return "deep-link"; }
  // Reads the schemes from the "deep-link" settings; none is an error.
  Status on_build(App& app) override;
  bool serve(const AppHandle& app, const Invocation& call) override;

  const std::vector<std::string>& schemes() const { return m_schemes; }
  std::optional<std::vector<std::string>> current() const;

 private:
  std::vector<std::string> m_schemes;
  mutable std::mutex m_mutex;
  std::optional<std::vector<std::string>> m_current;
};

}  // namespace shellkit::services
