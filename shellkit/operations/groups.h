#pragma once
// The framework's own page-callable operations, one group per file. Each
// serve_* function is called after the access check, on the UI thread, with
// a call whose operation begins with its group's prefix; it replies on the
// call's responder and returns whether it knew the operation. The groups that
// ask the window system get the application's backend from App, which alone
// hands it out.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/bridge/bridge.h"

namespace shellkit {
class App;
}

namespace shellkit::operations {

struct Owner;
struct PageResources;
class Resources;
using ResourceId = std::uint64_t;

bool serve_app(App& app, const Invocation& call);                        // "app."
bool serve_window(App& app, Backend& backend, const Invocation& call);   // "window."
bool serve_webview(App& app, Backend& backend, const Invocation& call);  // "webview."
bool serve_path(App& app, const Invocation& call);                       // "path."
// The resource groups act for the calling document (resources.h).
bool serve_menu(App& app, Backend& backend, const Invocation& call, const Owner& owner);       // "menu."
bool serve_image(App& app, Backend& backend, const Invocation& call, const Owner& owner);      // "image."
bool serve_tray(App& app, Backend& backend, const Invocation& call, const Owner& owner);       // "tray."
bool serve_resources(App& app, Backend& backend, const Invocation& call, const Owner& owner);  // "resources."

// The window's document is gone (replaced, its process ended, the window
// closed): frees what it created and takes its menus off the menu bars.
void forget_window_resources(App& app, Backend& backend, WindowId window);
// The bytes of args[key] (a PNG, JPEG or ICO file's): refused when not an
// array of 0..255 or over the image limit, and nullopt after the refusal.
std::optional<std::vector<std::uint8_t>> bytes_arg(const Invocation& call, const char* key);
// A page's menu as the backend shows it (a menu bar, a pop-up, a tray icon's menu).
Menu page_menu(Resources& table, const Owner& owner, ResourceId id);
// Whether a page's menu is within the menu limits (resources.h, menu_limits),
// to be shown as a pop-up or a tray icon's menu; the refusal's text otherwise.
std::expected<void, std::string> check_menu(Resources& table, const Owner& owner, ResourceId id);
// Shows the tray icons' menus again after their menus changed.
void update_trays(PageResources& state, Backend& backend);
// Takes the tray icons off the desktop's tray (before they are freed).
void remove_trays(Backend& backend, const std::vector<ResourceId>& trays);
// A menu item was chosen: true when it was a page's item (that page hears of
// it; an item of a document that is gone is heard by nobody), false for the
// shell's own items.
bool page_menu_item_chosen(App& app, std::string_view native_id);
// The application's own menu bar, which pages copy with menu.create_default
// and which comes back when a page's menu leaves the bar.
Status install_default_menu(App& app, Backend& backend, const Menu& menu);

}  // namespace shellkit::operations
