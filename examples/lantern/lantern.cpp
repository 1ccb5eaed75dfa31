// Lantern's settings, its command, its window and menu (lantern.h).

#include "examples/lantern/lantern.h"

#include <array>
#include <iostream>

#include "shellkit/access/capability.h"
#include "shellkit/operations/catalog.h"

namespace lantern {

// The local page, Brotli-compressed at build time.
extern const std::string_view index_html_br;

const std::array permissions = {shellkit::Permission{"allow-greet", {greet_command}}};

// The local page in the main window may greet and use the event bus; no
// other page may do anything.
constexpr std::string_view capability = R"({
  "identifier": "lantern",
  "windows": ["main"],
  "local": true,
  "remote": [],
  "permissions": ["allow-greet", "event:default"]
})";

std::expected<shellkit::Settings, std::string> settings() {
  auto rules = shellkit::parse_capability(capability, permissions);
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

// lantern_greet {"name": <text>} answers "Hello, <name>!".
bool greet(const shellkit::AppHandle&, const shellkit::Invocation& call) {
  if (call.command != greet_command) {
    return false;
  }
  const auto who = call.args.find("name");
  if (who == call.args.end() || !who->is_string()) {
    call.responder.reject("invalid args for command lantern_greet: name must be a string");
    return true;
  }
  call.responder.resolve("Hello, " + who->get<std::string>() + "!");
  return true;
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
  builder.invoke_handler(lantern::greet)
      .setup(lantern::open_main_window)
      .on_menu_event([](const shellkit::AppHandle& app, std::string_view id) {
        if (id == lantern::greet_item) {
          app->emit_to("main", "lantern-menu", {{"greeting", "Hello from the menu"}});
        }
      });
}

}  // namespace lantern
