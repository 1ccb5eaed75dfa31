#pragma once

#include <dlfcn.h>

#include <string>

namespace shellkit::support {

// Looks `name` up in a library opened with dlopen and stores it in `slot`,
// a pointer of the function's own type; false when the library lacks it.
template <typename Function>
bool find_function(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  return slot != nullptr;
}

// Why dlopen of `soname` (the library called `name` in messages) just failed.
inline std::string open_failure(const char* name, const char* soname) {
  const char* reason = dlerror();
  return std::string(name) + " cannot be loaded: " + (reason != nullptr ? reason : soname);
}

}  // namespace shellkit::support
