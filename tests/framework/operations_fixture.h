#pragma once
// The fixture's application with the framework's own operation groups
// granted to its pages, in the main window and a second one, and a home
// folder of the test's own (the tray writes its pictures under it).

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/framework/framework_fixture.h"
#include "tests/support/private_home.h"

namespace shellkit::testing {

// The fixture's capability, with every group of the framework's own
// operations: what the page of either window may call.
inline constexpr std::string_view operations_capability = R"({
  "identifier": "fixture-operations",
  "windows": ["main", "second"],
  "local": true,
  "remote": [],
  "permissions": ["app:default", "event:default", "window:default", "webview:default", "menu:default",
                  "tray:default", "image:default", "path:default", "resources:default", "allow-echo"]
})";

class FrameworkOperationsTest : public FrameworkTest {
 protected:
  static constexpr std::string_view second_url = "fixture://localhost/second.html";

  void SetUp() override {
    const auto root = std::filesystem::temp_directory_path() /
                      ("framework-operations-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter));
    std::filesystem::remove_all(root);
    private_home.emplace(root / "home");
    user_home = private_home->path();
    start_granted();
  }

  void TearDown() override {
    FrameworkTest::TearDown();
    private_home.reset();
    std::filesystem::remove_all(user_home.parent_path());
  }

  // Starts the application with the operations granted (and the settings
  // as `adjust` changes them), its main window's page loaded.
  void start_granted(std::function<void(Settings&)> adjust = {}) {
    main_size = {1200, 820};
    start({}, [&](Settings& settings) {
      auto rules = parse_capability(operations_capability, fixture_permissions);
      ASSERT_TRUE(rules) << rules.error();
      settings.capability = std::move(*rules);
      if (adjust) {
        adjust(settings);
      }
    });
    ASSERT_EQ(status, 0) << errors.str();
    load("main", main_url);
  }

  // The window's page, loaded and on the given URL: a new document.
  void load(std::string_view label, std::string_view url) {
    ASSERT_EQ(driver->user_navigate(label, url), NavigationVerdict::allow) << url;
    driver->report_load(label, PageLoadPhase::started);
    driver->report_load(label, PageLoadPhase::finished);
    backend->drain();
  }

  // A second window of the application, its page loaded.
  bool open_second() {
    WindowSpec blueprint;
    blueprint.label = "second";
    blueprint.url = std::string(second_url);
    if (!app->create_window(blueprint, {})) {
      return false;
    }
    load("second", second_url);
    return driver->window("second") != nullptr;
  }

  // The reply of one call; the application's pools run on the loop.
  nlohmann::json call(std::string_view command, const nlohmann::json& args, std::string_view label = "main") {
    return driver->call(label, command, args).value_or(nullptr);
  }

  std::optional<PrivateHome> private_home;
  std::filesystem::path user_home;

 private:
  static inline int s_counter = 0;
};

}  // namespace shellkit::testing
