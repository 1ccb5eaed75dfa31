#pragma once
// The web engine's extension, loaded into each of its web processes
// (web_extension/): the bridge's half in the page's process, and the
// engine-side half of the top-frame navigation rule, which applies the rule
// to every request of a top-frame document, the first and each redirect,
// before it leaves. The UI process cannot do that itself: WebKitGTK's
// navigation decisions do not say which frame navigates, and by the time a
// load is reported its request is on its way.

#include <webkit2/webkit2.h>

#include "shellkit/app/backend.h"

namespace shellkit::gtk {

// Has every web process of the context load the extension, from
// web-extensions/ beside the executable (the build tree and every
// installation keep it there), without a navigation rule. Call before the
// context starts its first web process. Fails when the extension is not
// installed there.
Status install_web_extension(WebKitWebContext* context);

// The application's rule, for the extension of every web process the
// context starts from now on.
void set_web_extension_rule(WebKitWebContext* context, const NavigationRule& rule);

}  // namespace shellkit::gtk
