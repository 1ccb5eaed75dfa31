#pragma once

#include <dlfcn.h>

#include <expected>
#include <mutex>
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

// A library's functions, opened (with `find`) the first time they are asked
// for and kept for the rest of the run; every call after a failure gets the
// same reason. `find(library, functions)` fills in the functions and answers
// with an empty text, or with why they cannot be used (one is missing, the
// library does not start). Any thread may ask. Keep one per library, static.
template <typename Functions>
class LibraryFunctions {
 public:
  template <typename Find>
  std::expected<const Functions*, std::string> get(const char* name, const char* soname, Find find) {
    std::call_once(m_once, [&] {
      const auto opened = open_library(name, soname);
      m_failure = opened ? find(*opened, m_functions) : opened.error();
    });
    if (!m_failure.empty()) {
      return std::unexpected(m_failure);
    }
    return &m_functions;
  }

 private:
  std::once_flag m_once;
  Functions m_functions;
  std::string m_failure;
};

}  // namespace shellkit::support
