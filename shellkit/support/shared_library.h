#pragma once

#include <dlfcn.h>

#include <expected>
#include <string>

namespace shellkit::support {

// Looks `name` up in a library opened with dlopen and stores it in `slot`,
// a pointer of the function's own type; false when the library lacks it.
template <typename Function>
bool find_function(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}

// Opens the library `soname` (called `name` in messages) for the rest of
// the run; the error says why it cannot be loaded.
inline std::expected<void*, std::string> open_library(const char* name, const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return std::unexpected(std::string(name) + " cannot be loaded: " + (reason != nullptr ? reason : soname));
  }
  return library;
}

}  // namespace shellkit::support
