#pragma once
// The updater: release manifest endpoints and the key that every update must
// be signed with, from the "updater" settings.

#include <string>
#include <vector>

#include "shellkit/app.h"

namespace shellkit::services {

class Updater final : public Service {
 public:
  std::string_view name() const override { return "updater"; }
  // Reads "endpoints" (a list of https URLs) and "pubkey" from the settings.
  Status on_build(App& app) override;
  const std::vector<std::string>& endpoints() const { return m_endpoints; }
  const std::string& pubkey() const { return m_pubkey; }

 private:
  std::vector<std::string> m_endpoints;
  std::string m_pubkey;
};

}  // namespace shellkit::services
