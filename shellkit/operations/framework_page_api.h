#pragma once
// The framework's own page API (app/page_api.h): the groups' tables
// (catalog.h) and what pages created, which it keeps (resources.h).

#include "shellkit/app/page_api.h"
#include "shellkit/operations/resources.h"

namespace shellkit::operations {

class FrameworkPageApi final : public PageApi {
 public:
  std::span<const std::span<const Operation>> tables() const override;
  void document_gone(App& app, Backend& backend, WindowId window) override;
  bool menu_item_chosen(App& app, std::string_view native_id) override;
  Status set_menu(App& app, Backend& backend, const Menu& menu) override;
  std::size_t resource_count() const override { return m_resources.table.count(); }

  PageResources& resources() { return m_resources; }

 private:
  PageResources m_resources;
};

}  // namespace shellkit::operations
