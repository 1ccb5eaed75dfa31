#pragma once
// The page API reference: every operation of a set of tables, its
// permission, where it runs, its arguments and its refusals, written as
// Markdown from the tables themselves (docs/page-api.md is its output for
// the shell, tools/page_api_reference.cpp).

#include <span>
#include <string>
#include <vector>

#include "shellkit/app/operation.h"

namespace shellkit::operations {

struct ReferenceSection {
  std::string title;
  std::string note;  // a paragraph under the title; may be empty
  std::span<const Operation> table;
};

// The reference of the sections, in the order given: the refusals every call
// may get, then each section's served operations, then the operations that
// permissions name and nothing serves.
std::string page_api_reference(std::span<const ReferenceSection> sections);

// The framework's own groups and built-in services, one section each, titled
// after their operations' common prefix.
std::vector<ReferenceSection> framework_reference_sections();

}  // namespace shellkit::operations
