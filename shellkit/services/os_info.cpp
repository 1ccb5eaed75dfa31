/*
 * Answers os.platform with a name fixed at compile time and returns false for any other command.
 */
#include "shellkit/services/os_info.h"

namespace shellkit::services {

bool OsInfo::serve(const AppHandle&, const Invocation& call) {
  if (call.command != "os.platform") {
    return false;
  }
#if defined(__APPLE__)
  call.responder.resolve("macos");
#else
  call.responder.resolve("linux");
#endif
  return true;
}

}  // namespace shellkit::services
