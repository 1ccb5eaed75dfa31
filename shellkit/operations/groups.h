#pragma once
// The framework's own page-callable operations, one group per file, each
// group's operations in one table (operation.h). The groups that ask the
// window system get the application's backend with the call (PageCall).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shellkit/app/backend.h"
#include "shellkit/app/operation.h"
#include "shellkit/bridge/arguments.h"

namespace shellkit {
class App;
}

namespace shellkit::operations {

struct Owner;
struct PageResources;
class Resources;
using ResourceId = std::uint64_t;

// Operation names the framework itself refers to.
inline constexpr std::string_view event_emit = "event.emit";
inline constexpr std::string_view event_emit_to = "event.emit_to";
inline constexpr std::string_view event_listen = "event.listen";
inline constexpr std::string_view event_unlisten = "event.unlisten";

std::span<const Operation> app_operations();
std::span<const Operation> event_operations();
std::span<const Operation> window_operations();
std::span<const Operation> webview_operations();
std::span<const Operation> path_operations();
// The resource groups act for the calling document (resources.h).
std::span<const Operation> menu_operations();
std::span<const Operation> image_operations();
std::span<const Operation> tray_operations();
std::span<const Operation> resources_operations();

// A page's listen and unlisten, under another name too (app.register_listener).
Operation listen_operation(std::string_view name, std::string_view permission);
Operation unlisten_operation(std::string_view name, std::string_view permission);

// What pages created, as the application's page API keeps it (framework_page_api.h).
PageResources& page_resources(App& app);

// The document a resource operation acts for.
Owner owner_of(const PageCall& call);

// Whether the calling document has room for `more` bytes of texts, none
// longer than `longest` (document_budget.h): its resources' texts and the
// names of the events it listens to count together.
std::expected<void, std::string> room_for_texts(const PageCall& call, std::size_t more, std::size_t longest);

// The window's document is gone (replaced, its process ended, the window
// closed): frees what it created and takes its menus off the menu bars.
void forget_window_resources(App& app, Backend& backend, WindowId window);
// The bytes of args[key] (a PNG, JPEG or ICO file's): refused when not an
// array of 0..255 or over the image limit.
arguments::Decoded<std::vector<std::uint8_t>> bytes_arg(const nlohmann::json& args, std::string_view command,
                                                        std::string_view key);
// A page's menu as the backend shows it (a menu bar, a pop-up, a tray icon's menu).
Menu page_menu(Resources& table, const Owner& owner, ResourceId id);
// Whether a page's menu is within the menu limits (resources.h, menu_limits),
// to be shown as a pop-up or a tray icon's menu; the refusal's text otherwise.
std::expected<void, std::string> check_menu(Resources& table, const Owner& owner, ResourceId id);
// Shows the tray icons' menus again after their menus changed: every icon's,
// or only those whose menu `shows` (given the menu's id) says changed.
void update_trays(PageResources& state, Backend& backend, const std::function<bool(ResourceId)>& shows = {});
// Takes the tray icons off the desktop's tray (before they are freed).
void remove_trays(Backend& backend, const std::vector<ResourceId>& trays);
// The tray's clicks and menu choices reach the page that made the icon, and
// the program's own icon's the AppTray service. Done once per application.
void hook_tray_input(App& app, TrayHost& host);
// Tells the program's own icon how many icons pages show now (after an icon
// was shown, hidden or removed).
void page_trays_changed(App& app);
// A menu item was chosen: true when it was a page's item (that page hears of
// it; an item of a document that is gone is heard by nobody), false for the
// shell's own items.
bool page_menu_item_chosen(App& app, std::string_view native_id);
// The application's own menu bar, which pages copy with menu.create_default
// and which comes back when a page's menu leaves the bar.
Status install_default_menu(App& app, Backend& backend, const Menu& menu);

}  // namespace shellkit::operations
