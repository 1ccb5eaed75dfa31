#include "src/offline/recovery.h"

#include "shellkit/app/app.h"
#include "shellkit/url/url.h"
#include "src/notifications/state.h"
#include "src/offline/page.h"
#include "src/offline/policy.h"

namespace kestrune::offline {

CrashResponse CrashRecord::on_crash(std::chrono::nanoseconds now) {
  if (last_reload && now - *last_reload < automatic_reload_interval) {
    return CrashResponse::show_offline;
  }
  last_reload = now;
  return CrashResponse::reload;
}

void document_started(const SharedCrashRecord& crashes, std::string_view url) {
  const auto parsed = shellkit::url::Url::parse(url);
  if (!parsed || !is_app_document(*parsed)) {
    return;
  }
  (void)crashes->with([&](CrashRecord& crash) { crash.committed = parsed->href(); });
}

void recover_from_crash(const shellkit::Window& window, const SharedPendingLoad& record,
                        const SharedCrashRecord& crashes) {
  const auto app = window.app();
  if (!app) {
    return;
  }
  // The crashed document's account and epoch went with it.
  notifications::clear_window(*app, window.label());
  // The locks are taken one after the other, never together.
  const auto watched = record->with([](PendingLoad& load) {
    load.document_gone();
    return load.url;
  });
  const auto decided =
      crashes->with([&](CrashRecord& crash) { return std::make_pair(crash.on_crash(app->now()), crash.committed); });
  if (!watched || !decided) {
    return;  // a damaged record: the window stays as the engine left it
  }
  // Before any document started, the address the window was loading.
  std::string address = decided->second.empty() ? *watched : decided->second;
  const CrashResponse response = decided->first;
  // After the engine has finished telling of the end, not from inside it.
  app->post([window, record, response, address = std::move(address)] {
    if (response == CrashResponse::reload) {
      if (const auto url = shellkit::url::Url::parse(address)) {
        (void)window.navigate(*url);
        return;
      }
      // An address that does not parse cannot be loaded again: the offline page.
    }
    const auto message = offline_message_now(window, OfflineCause::crashed);  // before the lock
    (void)record->with([&](PendingLoad& load) {
      load.url = address;
      show_offline(window, address, message);
    });
  });
}

}  // namespace kestrune::offline
