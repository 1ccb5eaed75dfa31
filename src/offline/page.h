#pragma once
// The offline page: a generated data URL in the UI language that retries the
// watched address. It carries the process's offline marker, which lets it
// pass the navigation policy. It says there is no internet when the network
// is down; on a working network, what went wrong instead.

#include <optional>
#include <string>
#include <string_view>

#include "shellkit/app/window.h"
#include "src/texts/language.h"

namespace kestrune::offline {

inline constexpr int offline_retry_ms = 10000;

// Why a window shows the offline page: its document did not complete the
// readiness handshake in time, or its engine process ended again within a
// minute of the last automatic reload.
enum class OfflineCause { not_ready, crashed };
// What the page says: "There is no internet.", that Kestrune is not
// answering, or that the page stopped unexpectedly.
enum class OfflineMessage { no_internet, not_answering, page_stopped };

// A network that is down, or one the desktop cannot tell about, has the
// page say there is no internet, whatever the cause; a working one has it
// name the cause.
OfflineMessage offline_message(OfflineCause cause, shellkit::NetworkState network);

// The page's HTML, one line.
std::string offline_page_html(UiLanguage language, std::string_view retry_url,
                              OfflineMessage message = OfflineMessage::no_internet);
// "data:text/html;charset=utf-8," and the percent-encoded page.
std::string offline_page_url(UiLanguage language, std::string_view retry_url,
                             OfflineMessage message = OfflineMessage::no_internet);

// The message for cause with the network as the desktop's monitor sees it
// now. It asks the desktop: call it before taking a lock. UI thread.
OfflineMessage offline_message_now(const shellkit::Window& window, OfflineCause cause);

// Replaces the window's page with the offline page saying message; failures
// are ignored. UI thread.
void show_offline(const shellkit::Window& window, const std::string& retry_url, OfflineMessage message);

// The address the window's offline page retries, while the window shows
// it (its URL carries the process's offline marker); nullopt otherwise.
// UI thread.
std::optional<std::string> offline_retry_target(const shellkit::Window& window);

}  // namespace kestrune::offline
