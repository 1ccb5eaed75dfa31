// page-api-reference: prints the shell's page API reference (docs/page-api.md)
// as Markdown, from the operation tables the shell serves: the framework's
// groups, its built-in services and the shell's own commands.
//
//   page-api-reference > docs/page-api.md

#include <iostream>

#include "shellkit/operations/reference.h"
#include "src/commands.h"

int main() {
  auto sections = shellkit::operations::framework_reference_sections();
  sections.push_back({"The shell's commands",
                      "Each is granted by its permission `allow-<command>` (the command's name with `-` for `_`) and "
                      "taken back by `deny-<command>`.",
                      kestrune::shell_operations()});
  std::cout << shellkit::operations::page_api_reference(sections);
  return std::cout.good() ? 0 : 1;
}
