#pragma once
// When a window's navigation hook is asked about a navigation.
//
// WebKitGTK's navigation decisions do not say whether they are for the top
// frame or for a sub-frame. Response decisions do, so a navigation the engine
// answers with a response (the network schemes, data:, blob:, file: and the
// local origin) is put to the hook at its top-frame response, after redirects
// and before anything of the new document runs or shows; sub-frames are left
// to the page. Every other scheme (mailto:, tel:, other applications'
// schemes) never gets a response, so the hook is asked before it is
// attempted. The empty documents about:blank and about:srcdoc are allowed
// without asking: they bring nothing from anywhere.

#include <string_view>

namespace shellkit::gtk {

enum class NavigationCheckpoint { at_response, before_request, not_asked };

NavigationCheckpoint navigation_checkpoint(std::string_view uri);

}  // namespace shellkit::gtk
