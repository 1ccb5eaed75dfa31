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
struct Owner;
}  // namespace shellkit

namespace shellkit::operations {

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
// The resource groups act for the calling document (app/page_resources.h).
std::span<const Operation> menu_operations();
std::span<const Operation> image_operations();
std::span<const Operation> tray_operations();
std::span<const Operation> resources_operations();

// A page's listen and unlisten, under another name too (app.register_listener).
Operation listen_operation(std::string_view name, std::string_view permission);
Operation unlisten_operation(std::string_view name, std::string_view permission);

// The document a resource operation acts for.
Owner owner_of(const PageCall& call);

// Whether the calling document has room for `more` bytes of texts, none
// longer than `longest` (app/document_budget.h): its resources' texts and the
// names of the events it listens to count together.
std::expected<void, std::string> room_for_texts(const PageCall& call, std::size_t more, std::size_t longest);

// The bytes of args[key] (a PNG, JPEG or ICO file's): refused when not an
// array of 0..255 or over the image limit.
arguments::Decoded<std::vector<std::uint8_t>> bytes_arg(const nlohmann::json& args, std::string_view command,
                                                        std::string_view key);
// The tray's clicks and menu choices reach the page that made the icon, and
// the program's own icon's the AppTray service. Done once per application.
void hook_tray_input(App& app, TrayHost& host);

}  // namespace shellkit::operations
