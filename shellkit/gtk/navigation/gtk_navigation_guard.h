#pragma once
// The engine-side half of the top-frame navigation rule: a web-process
// extension (web_extension/navigation_guard.cpp) that applies the rule to
// every request of a top-frame document, the first and each redirect, before
// it leaves. The UI process cannot do this itself: WebKitGTK's navigation
// decisions do not say which frame navigates, and by the time a load is
// reported its request is on its way.

#include <webkit2/webkit2.h>

#include "shellkit/app/backend.h"

namespace shellkit::gtk {

// Has every web process of the context load the guard with this rule, from
// web-extensions/ beside the executable (the build tree and every
// installation keep it there). Call before the context starts its first web
// process. Fails when the extension is not installed there.
Status install_navigation_guard(WebKitWebContext* context, const NavigationRule& rule);

}  // namespace shellkit::gtk
