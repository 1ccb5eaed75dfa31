// Lantern: a small program on shellkit alone, with an identity of its own.
// One window shows an embedded local page (lantern://localhost/), which calls
// the program's own page operation, lantern_greet; the menu's Greet item (Ctrl+G)
// sends the page an event. What the page reports back over the event bus is
// printed on standard output, one line each:
//
//   page reported: {"what":"answer","text":"Hello, page!"}

#include <iostream>
#include <string>
#include <string_view>

#include "shellkit/access/capability.h"
#include "shellkit/app/app_settings.h"
#include "shellkit/app/operation.h"
#include "shellkit/builder/app_builder.h"
#include "shellkit/gtk/gtk_backend.h"
#include "shellkit/operations/catalog.h"

namespace lantern {

// The local page, Brotli-compressed at build time.
extern const std::string_view index_html_br;

constexpr std::string_view name = "Lantern";
constexpr std::string_view identifier = "org.example.Lantern";
constexpr std::string_view local_scheme = "lantern";
constexpr std::string_view greet_item = "lantern.greet";

// The program's page operations, one row each: its name, the permission
// that grants it (the capability below grants "lantern:default" to the local
// page), its handler and its arguments. A new operation is a new row.
const shellkit::Operation operations[] = {
    // lantern_greet {"name": <text>} answers "Hello, <name>!".
    shellkit::operation(
        "lantern_greet", "lantern:default",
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

}  // namespace lantern

int main() {
  auto settings = lantern::settings();
  if (!settings) {
    std::cerr << "lantern: the settings are malformed: " << settings.error() << std::endl;
    return 1;
  }
  shellkit::gtk::GtkBackendOptions options;
  options.desktop_id = lantern::identifier;
  options.application_name = lantern::name;
  options.local_scheme = lantern::local_scheme;
  auto backend = shellkit::gtk::make_backend(options);
  if (!backend) {
    std::cerr << "lantern: " << backend.error() << std::endl;
    return 1;
  }
  shellkit::AppBuilder builder;
  builder.operations(lantern::operations)
      .setup(lantern::open_main_window)
      .on_menu_event([](const shellkit::AppHandle& app, std::string_view id) {
        if (id == lantern::greet_item) {
          app->emit_to("main", "lantern-menu", {{"greeting", "Hello from the menu"}});
        }
      });
  auto app = builder.build(std::move(*settings), std::move(*backend));
  if (!app) {
    std::cerr << "lantern: " << app.error() << std::endl;
    return 1;
  }
  return (*app)->run([](const shellkit::AppHandle&, shellkit::RunEvent) {});
}
