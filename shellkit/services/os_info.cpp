/*
 * Answers a page's platform query with a name fixed at compile time: "macos" on Apple builds,
 * "linux" on every other target.
 */
#include "shellkit/services/os_info.h"

namespace shellkit::services {

std::span<const Operation> OsInfo::table() {
  static const Operation table[] = {
      operation("os.platform", "os:allow-platform",
                [](const PageCall& c) {
#if defined(__APPLE__)
                  c.responder().resolve("macos");
#else
                  c.responder().resolve("linux");
#endif
                }),
  };
  return table;
}

}  // namespace shellkit::services
