#pragma once
// Starts the whole shell on the headless backend, in a configuration folder
// of its own, and keeps the application for the test to drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "shellkit/headless/headless_backend.h"
#include "src/lib.h"
#include "src/menu/zoom.h"
#include "src/settings.h"
#include "tests/support/page_replies.h"

namespace kestrune::testing {

using shellkit::testing::error;
using shellkit::testing::ok;

class ShellTest : public ::testing::Test {
 protected:
  // The page's side of the readiness handshake, so that virtual time can
  // pass without the offline page replacing it.
  void make_ready(std::string_view label) {
    driver->page_listen(label, "desktop-app-ready-request");
    const auto document = driver->window(label)->document;
    driver->page_emit(label, "desktop-app-ready-probe",
                      nlohmann::json{{"href", document.url}, {"documentId", document.id}}.dump());
    backend->drain();
    const auto requests = driver->page_events(label, "desktop-app-ready-request");
    ASSERT_FALSE(requests.empty());
    driver->page_emit(label, "desktop-app-ready",
                      nlohmann::json{{"href", document.url},
                                     {"documentId", document.id},
                                     {"generation", requests.back()["payload"]["generation"]}}
                          .dump());
    backend->drain();
  }
  void SetUp() override {
    m_config_root = std::filesystem::temp_directory_path() /
                    ("kestrune-test-" + std::to_string(::getpid()) + "-" + std::to_string(++s_counter));
    std::filesystem::remove_all(m_config_root);
    std::filesystem::create_directories(m_config_root);
    unsetenv("QV_DESKTOP_URL");
    setenv("LANGUAGE", "en", 1);
  }

  void TearDown() override {
    if (app) {
      for (const auto& window : app->windows()) {
        remove_zoom(window.label());
      }
    }
    app.reset();
    std::filesystem::remove_all(m_config_root);
  }

  std::filesystem::path config_dir() const { return m_config_root / "com.kestrune.desktop"; }
  std::filesystem::path single_instance_socket() const { return m_config_root / "si.sock"; }

  // Builds the settings (which `adjust` may change), lets the test prepare
  // the backend, runs start-up.
  void start(std::function<void(shellkit::headless::HeadlessDriver&)> prepare = {},
             std::function<void(shellkit::Settings&)> adjust = {}) {
    auto settings = make_settings();
    ASSERT_TRUE(settings) << settings.error();
    settings->config_root = m_config_root;
    settings->service_settings["single-instance"] = {{"socket", single_instance_socket().string()}};
    if (adjust) {
      adjust(*settings);
    }
    auto owned = std::make_unique<shellkit::headless::HeadlessBackend>(pool_workers);
    backend = owned.get();
    driver = &owned->driver();
    if (prepare) {
      prepare(*driver);
    }
    status = run_with(
        std::move(owned), std::move(*settings), errors, [this](const shellkit::AppHandle& built) { app = built; },
        start_options);
  }

  // The main window's page, loaded and on the given URL.
  void load(std::string_view label, std::string_view url) {
    ASSERT_EQ(driver->user_navigate(label, url), shellkit::NavigationVerdict::allow) << url;
    driver->report_load(label, shellkit::PageLoadPhase::started);
    driver->report_load(label, shellkit::PageLoadPhase::finished);
    backend->drain();
  }

  // Asks for a site window from the main window's page, as the web app does.
  bool open_site(std::string_view label = "torn-b", std::string_view url = "https://kestrune.com/site") {
    driver->page_emit("main", "desktop-open-site-window",
                      nlohmann::json{{"requestId", "open"}, {"url", url}, {"label", label}}.dump());
    backend->drain();
    return driver->window(label) != nullptr;
  }

  shellkit::headless::HeadlessBackend* backend = nullptr;
  shellkit::headless::HeadlessDriver* driver = nullptr;
  shellkit::AppHandle app;
  StartOptions start_options;  // as the command line would give them
  // Where the application's pools run their jobs: on the loop, in virtual
  // time, unless a test is about real worker threads.
  shellkit::headless::HeadlessBackend::Workers pool_workers = shellkit::headless::HeadlessBackend::Workers::on_loop;
  std::ostringstream errors;
  int status = -1;

 private:
  std::filesystem::path m_config_root;
  static inline int s_counter = 0;
};

}  // namespace kestrune::testing
