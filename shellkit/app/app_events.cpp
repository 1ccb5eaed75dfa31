// The adapter between the backend's callbacks and the application: every
// callback arrives here on the UI thread, is matched to a window the
// registry holds, and goes on to the page calls, the events, the window's
// hooks, the services and the application's handlers. No exception leaves.

#include <iostream>

#include "shellkit/access/access.h"
#include "shellkit/app/app.h"

namespace shellkit {

class App::Callbacks final : public BackendEvents {
 public:
  explicit Callbacks(App& app) : m_app(app) {}

  NavigationVerdict on_navigation(WindowId window, std::string_view url) override {
    auto parsed = url::Url::parse(url);
    if (!parsed) {
      return NavigationVerdict::cancel;
    }
    const auto record = m_app.m_windows.record(window);
    if (!record) {
      return NavigationVerdict::cancel;
    }
    const auto& hook = record->hooks.on_navigation;
    if (!hook) {
      return NavigationVerdict::allow;
    }
    try {
      return hook(*parsed) ? NavigationVerdict::allow : NavigationVerdict::cancel;
    } catch (...) {
      return NavigationVerdict::cancel;
    }
  }

  void on_page_load(WindowId window, PageLoadPhase phase, std::string_view url) override {
    const auto record = m_app.m_windows.record(window);
    if (!record) {
      return;
    }
    const auto& hook = record->hooks.on_page_load;
    const auto& label = record->label;
    m_app.m_calls.gate().load_phase(window, phase);
    if (phase == PageLoadPhase::started) {
      // A new document starts without listeners or resources of its own.
      m_app.m_events.bus().document_gone(window);
      m_app.m_page_resources.document_gone(m_app, m_app.backend(), window);
      m_app.tell_document_gone(window);
    }
    if (hook) {
      guarded([&] { hook(Window(m_app.weak_from_this(), window, label, record->native), url, phase); });
    }
  }

  void on_web_process_terminated(WindowId window) override {
    const auto record = m_app.m_windows.record(window);
    if (!record) {
      return;
    }
    const auto& hook = record->hooks.on_web_process_terminated;
    const auto& label = record->label;
    // The document went with its process: nothing it sent or registered counts any more.
    m_app.m_calls.gate().process_gone(window);
    m_app.m_events.bus().document_gone(window);
    m_app.m_page_resources.document_gone(m_app, m_app.backend(), window);
    m_app.tell_document_gone(window);
    if (hook) {
      guarded([&] { hook(Window(m_app.weak_from_this(), window, label, record->native)); });
    }
  }

  void on_document_ready(WindowId window, const PageDocument& document) override {
    if (m_app.get_window(window)) {
      m_app.m_calls.gate().document_ready(window, document);
    }
  }

  void on_page_message(WindowId window, const PageDocument& sender, std::string_view message) override {
    guarded([&] {
      if (const auto handle = m_app.get_window(window)) {
        m_app.m_calls.receive(*handle, sender, message);
      }
    });
  }

  CloseDecision on_close_requested(WindowId window) override {
    auto handle = m_app.get_window(window);
    if (!handle) {
      return CloseDecision::close;
    }
    WindowEvent event;
    event.kind = WindowEvent::Kind::close_requested;
    m_app.notify_services(*handle, event);
    if (m_app.m_parts.window_handler) {
      guarded([&] { m_app.m_parts.window_handler(*handle, event); });
    }
    return event.close_prevented() ? CloseDecision::keep_open : CloseDecision::close;
  }

  void on_destroyed(WindowId window) override { m_app.window_destroyed(window); }

  void on_focus_changed(WindowId window, bool focused) override {
    WindowEvent event;
    event.kind = WindowEvent::Kind::focused;
    event.focused = focused;
    notify(window, event);
  }

  void on_moved(WindowId window, Position position) override {
    WindowEvent event;
    event.kind = WindowEvent::Kind::moved;
    event.position = position;
    notify(window, event);
  }

  void on_resized(WindowId window, Size size) override {
    WindowEvent event;
    event.kind = WindowEvent::Kind::resized;
    event.size = size;
    notify(window, event);
  }

  void on_menu_item(std::string_view id) override {
    if (m_app.m_page_resources.menu_item_chosen(m_app, id)) {
      return;
    }
    if (m_app.m_parts.menu_handler) {
      guarded([&] { m_app.m_parts.menu_handler(m_app.shared_from_this(), id); });
    }
  }

  void on_reopen() override {
    if (m_app.m_run_handler) {
      guarded([&] { m_app.m_run_handler(m_app.shared_from_this(), RunEvent::reopen); });
    }
  }

  void on_resumed() override {
    if (m_app.m_run_handler) {
      guarded([&] { m_app.m_run_handler(m_app.shared_from_this(), RunEvent::resumed); });
    }
  }

  void on_new_window_request(WindowId, std::string_view) override {
    // No window the framework does not manage is ever created, and nothing
    // opens on the desktop for a request whose sending document nobody can
    // name: the engine does not say which frame asked, and a frame of
    // another origin, or a page outside the access rules, may have. A page
    // of the application reaches the desktop's browser through its page API
    // (system-open), where the access check judges the document that asked.
  }

  void on_user_input(WindowId window) override { m_app.note_user_input(window); }

  std::expected<std::shared_ptr<DownloadFile>, std::string> on_download_requested(
      WindowId window, const DownloadRequest& request) override {
    const auto label = label_of(window);
    if (!label) {
      return std::unexpected("download_refused");
    }
    return admit_download(m_app.m_settings.capability, *label, request, m_app.m_backend->download_folder(),
                          [&] { return m_app.m_download_pace.admit(window, m_app.now()); });
  }

  DownloadReport on_download_ended(WindowId window, DownloadFile& file, DownloadEnd end) override {
    const DownloadReport report = end_download(file, end, label_of(window).value_or(""));
    if (m_app.m_download_listener) {
      guarded([&] { m_app.m_download_listener(report); });
    }
    return report;
  }

  PermissionDecision on_permission_request(WindowId window, const PermissionRequest& request) override {
    const auto label = label_of(window);
    const auto page = url::Url::parse(request.page_url);
    if (!label || !page) {
      return {PermissionVerdict::deny, {}};
    }
    const bool admitted = page_is_admitted(m_app.m_settings.capability, *label, *page);
    std::string origin = page->origin();
    return {m_app.m_permissions.decide(admitted, origin, request.kind), std::move(origin)};
  }

  void on_permission_answer(WindowId window, PermissionKind kind, const std::string& origin, bool allowed) override {
    if (label_of(window)) {
      m_app.m_permissions.remember(origin, kind, allowed);
    }
  }

 private:
  std::optional<std::string> label_of(WindowId window) const { return m_app.m_windows.label(window); }

  void notify(WindowId window, WindowEvent& event) {
    auto handle = m_app.get_window(window);
    if (handle) {
      m_app.notify_services(*handle, event);
    }
    if (handle && m_app.m_parts.window_handler) {
      guarded([&] { m_app.m_parts.window_handler(*handle, event); });
    }
  }

  // No exception leaves a backend callback.
  template <typename Fn>
  void guarded(Fn&& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      *m_app.m_errors << "shellkit: handler failed: " << e.what() << '\n';
    } catch (...) {
      *m_app.m_errors << "shellkit: handler failed\n";
    }
  }

  App& m_app;
};

std::unique_ptr<BackendEvents> App::make_events(App& app) { return std::make_unique<Callbacks>(app); }

}  // namespace shellkit
