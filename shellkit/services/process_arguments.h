#pragma once
// This process's command line, program path first, as the kernel keeps it
// (/proc/self/cmdline): what the process was launched with, whatever main()
// was given.

#include <string>
#include <vector>

namespace shellkit::services {

// Empty when it cannot be read.
std::vector<std::string> process_arguments();

}  // namespace shellkit::services
