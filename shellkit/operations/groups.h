#pragma once
// The framework's own page-callable operations, one group per file. Each
// serve_* function is called after the access check, on the UI thread, with
// a call whose operation begins with its group's prefix; it replies on the
// call's responder and returns whether it knew the operation. The groups that
// ask the window system get the application's backend from App, which alone
// hands it out.

#include "shellkit/app/backend.h"
#include "shellkit/bridge/bridge.h"

namespace shellkit {
class App;
}

namespace shellkit::operations {

bool serve_app(App& app, const Invocation& call);          // "app."
bool serve_window(App& app, Backend& backend, const Invocation& call);   // "window."
bool serve_webview(App& app, Backend& backend, const Invocation& call);  // "webview."
bool serve_path(App& app, const Invocation& call);         // "path."

}  // namespace shellkit::operations
