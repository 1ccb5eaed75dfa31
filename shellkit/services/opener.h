#pragma once
// System-open: opens web URLs in the desktop's default handler, on a page's
// request (within the open scope of the access rules) and for links the page
// wants shown outside (its link script).

#include "shellkit/app/app.h"

namespace shellkit::services {

enum class LinkScript { off, on };

class Opener final : public Service {
 public:
  explicit Opener(LinkScript link_script) : m_link_script(link_script) {}
  std::string_view name() const override { return "opener"; }
  std::vector<std::string> page_scripts() const override;
  // The service's page-callable operations.
  static std::span<const Operation> table();
  std::span<const Operation> operations() const override { return table(); }

 private:
  LinkScript m_link_script;
};

}  // namespace shellkit::services
