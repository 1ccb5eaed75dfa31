#pragma once
// Whether a web view's web process still answers: a trivial script is sent
// to it, and an answer within the wait means yes, none means no (WebKit's
// own report, is-web-process-responsive, turns false only for the messages
// WebKit itself waits on, so it may still say yes for a page stuck in a
// script).
//
// UI thread; answer is called once, later, on it. The view is kept while
// the question is open.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace shellkit::gtk {

void check_responsive(WebKitWebView* view, std::chrono::milliseconds within, std::function<void(bool)> answer);

}  // namespace shellkit::gtk
