#pragma once
// The offline page: a generated data URL in the UI language that retries the
// watched address. It carries the process's offline marker, which lets it
// pass the navigation policy.

#include <string>
#include <string_view>

#include "shellkit/app/window.h"
#include "src/texts/language.h"

namespace kestrune::offline {

inline constexpr int offline_retry_ms = 10000;

// The page's HTML, one line.
std::string offline_page_html(UiLanguage language, std::string_view retry_url);
// "data:text/html;charset=utf-8," and the percent-encoded page.
std::string offline_page_url(UiLanguage language, std::string_view retry_url);

// Replaces the window's page with the offline page; failures are ignored. UI thread.
void show_offline(const shellkit::Window& window, const std::string& retry_url);

}  // namespace kestrune::offline
