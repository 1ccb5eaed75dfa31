#pragma once
// Whether a web view's web process still answers: a trivial script is sent
// to it, and an answer within the wait means yes; without one, the engine's
// own report (is-web-process-responsive, which WebKit turns false when its
// messages to the process go unanswered for a few seconds) decides.
//
// UI thread; answer is called once, later, on it. The view is kept while
// the question is open.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace shellkit::gtk {

void check_responsive(WebKitWebView* view, std::chrono::milliseconds within, std::function<void(bool)> answer);

}  // namespace shellkit::gtk
