// Lantern's settings, its command, its window and menu (lantern.h).

#include "examples/lantern/lantern.h"

#include <iostream>

#include "shellkit/access/capability.h"
#include "shellkit/app/operation.h"
#include "shellkit/operations/catalog.h"

namespace lantern {

// The local page, Brotli-compressed at build time.
extern const std::string_view index_html_br;

// The program's page operations, one row each: its name, the permission
// that grants it (the capability below grants "lantern:default" to the local
// page), its handler and its arguments. A new operation is a new row.
const shellkit::Operation operations[] = {
    // lantern_greet {"name": <text>} answers "Hello, <name>!".
    shellkit::operation(
        greet_command, "lantern:default",
        [](const shellkit::PageCall& c, const std::string& who) { c.responder().resolve("Hello, " + who + "!"); },
        shellkit::arguments::string("name", shellkit::arguments::Wording::plain)),
};

// The local page in the main window may call the program's operations and
// use the event bus; no other page may do anything.
constexpr std::string_view capability = R"({
  "identifier": "lantern",
  "windows": ["main"],
  "local": true,
  "remote": [],
  "permissions": ["lantern:default", "event:default"]
})";

std::expected<shellkit::Settings, std::string> settings() {
  const std::span<const shellkit::Operation> tables[] = {operations};
  auto rules = shellkit::parse_capability(capability, shellkit::operations::permissions_of(tables));
  if (!rules) {
    return std::unexpected(rules.error());
  }
  shellkit::Settings s;
  s.product_name = name;
  s.version = "1.0.0";
  s.identifier = identifier;
  s.package_name = "lantern";
  s.local_scheme = local_scheme;
  s.page_api_name = "__LANTERN_IPC";
  s.assets = {{"/index.html", "text/html; charset=utf-8", index_html_br}};
  s.capability = std::move(*rules);
  return s;
}

shellkit::Status open_main_window(const shellkit::AppHandle& app) {
  auto item = shellkit::MenuItem::text_item(std::string(greet_item), "_Greet", true, "CmdOrCtrl+G");
  if (!item) {
    return std::unexpected(item.error());
  }
  shellkit::Menu menu;
  menu.submenus.push_back(shellkit::MenuItem::submenu("_Lantern", {std::move(*item)}));
  if (auto set = app->set_menu(menu); !set) {
    return set;
  }
  app->listen_any("lantern-page-report",
                  [](std::string_view payload) { std::cout << "page reported: " << payload << std::endl; });
  shellkit::WindowSpec blueprint;
  blueprint.label = "main";
  blueprint.url = std::string(local_scheme) + "://localhost/index.html";
  blueprint.title = std::string(name);
  blueprint.inner_size = {640, 420};
  blueprint.min_inner_size = {320, 240};
  if (auto window = app->create_window(blueprint, {}); !window) {
    return std::unexpected(window.error());
  }
  return {};
}

void register_parts(shellkit::AppBuilder& builder) {
  builder.operations(operations)
      .setup(lantern::open_main_window)
      .on_menu_event([](const shellkit::AppHandle& app, std::string_view id) {
        if (id == lantern::greet_item) {
          app->emit_to("main", "lantern-menu", {{"greeting", "Hello from the menu"}});
        }
      });
}

}  // namespace lantern
