#pragma once
// Coming back from the end of a window's engine process (a crash, the memory
// limit): the window loads its last web-app document again on its own, but
// at most once a minute; a page that takes its process down again within
// the minute gets the offline page, with its retry, instead of a loop.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/window.h"
#include "shellkit/support/guarded.h"
#include "src/offline/readiness.h"

namespace kestrune::offline {

inline constexpr std::chrono::seconds automatic_reload_interval{60};

enum class CrashResponse { reload, show_offline };

// One per window, beside its PendingLoad; always reached through its Guarded lock.
struct CrashRecord {
  // The last document of the web app that started in the window (its
  // address at the start); empty before the first.
  std::string committed;
  // When the window last reloaded on its own after a crash (App::now()).
  std::optional<std::chrono::nanoseconds> last_reload;

  // The window's engine process ended at now: what the window does, and
  // remembers a reload.
  CrashResponse on_crash(std::chrono::nanoseconds now);
};

using SharedCrashRecord = std::shared_ptr<shellkit::Guarded<CrashRecord>>;

// A document started in the window at url: remembered when it is one of
// the web app's.
void document_started(const SharedCrashRecord& crashes, std::string_view url);

// After the window's engine process ended (its document and listeners are
// gone): the window's reading state is cleared as on a load, then, as a job
// on the UI thread, the window loads its last web-app document again (its
// navigation starts a new readiness watch) or shows the offline page for it.
// UI thread.
void recover_from_crash(const shellkit::Window& window, const SharedPendingLoad& record,
                        const SharedCrashRecord& crashes);

}  // namespace kestrune::offline
