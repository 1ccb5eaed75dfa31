// The engine and the user as modelled: navigation and its verdicts, loads,
// crashes, input, menus chosen, downloads and permission questions.

#include "shellkit/headless/headless_driver.h"

#include "shellkit/headless/headless_backend.h"

#include <algorithm>
#include <fstream>

namespace shellkit::headless {

using json = nlohmann::json;

// While a rule is set, a URL that does not parse counts as refused, and the hook is asked only
// about URLs the rule lets through. Without a rule even such a URL goes to the hook. The model is
// left untouched here, so callers apply the verdict themselves.
NavigationVerdict HeadlessDriver::decide(WindowId id, std::string_view url) {
  // The engine applies the application's rule before the request leaves,
  // and asks the window's hook as well.
  if (m_backend.m_rule) {
    const auto parsed = url::Url::parse(url);
    if (!parsed || !m_backend.m_rule->allows(*parsed)) {
      return NavigationVerdict::cancel;
    }
  }
  return m_backend.m_events ? m_backend.m_events->on_navigation(id, url) : NavigationVerdict::allow;
}

NavigationVerdict HeadlessDriver::user_navigate(std::string_view label, std::string_view url) {
  auto* w = window(label);
  if (w == nullptr || !m_backend.m_events) {
    return NavigationVerdict::cancel;
  }
  const WindowId id = w->id;
  const auto verdict = decide(id, url);
  if (verdict == NavigationVerdict::allow) {
    // The hook runs application code that may close the window, so it is looked up again by id
    // instead of through w. The verdict is returned even when the window is gone.
    if (auto* still = m_backend.find(id)) {
      // Only the window's address moves here. Going from A to B leaves url and loading at B while
      // document.url stays A, which is what abandon() goes back to.
      still->url = std::string(url);
      still->loading = still->url;
      still->history.push_back(still->url);
      still->requests.push_back(still->url);
      m_backend.m_events->on_page_load(id, PageLoadPhase::requested, still->url);
    }
  }
  return verdict;
}

NavigationVerdict HeadlessDriver::redirect(std::string_view label, std::string_view url) {
  auto* w = window(label);
  if (w == nullptr || !m_backend.m_events || !w->loading) {
    return NavigationVerdict::cancel;
  }
  const WindowId id = w->id;
  const auto verdict = decide(id, url);
  // Both the window and its load are checked again, since the hook may have ended either while
  // deciding.
  if (auto* still = m_backend.find(id); still != nullptr && still->loading) {
    if (verdict == NavigationVerdict::allow) {
      // A redirect adds a request but no history entry: a navigation to A redirected to B records
      // A in the history, and A then B in the requests.
      still->url = std::string(url);
      still->loading = still->url;
      still->requests.push_back(still->url);
    } else {
      abandon(*still);
    }
  }
  return verdict;
}

// Turns the window's current address into its running document. Callers must have checked that
// m_backend.m_events is set. The load and the old document's unanswered questions are cleared
// before the first event, so a handler already sees the new state.
void HeadlessDriver::commit(HeadlessWindow& w) {
  const WindowId id = w.id;
  w.loading.reset();
  w.prompts.clear();
  w.document = PageDocument{w.url, "document-" + std::to_string(m_backend.m_next_document++)};
  // Copied because the handler of the started event may destroy the window and w with it; the id
  // and this copy are all that is used afterwards.
  const PageDocument document = w.document;
  m_backend.m_events->on_page_load(id, PageLoadPhase::started, document.url);
  // The new document's bridge announces itself before the document's own scripts run.
  if (m_backend.find(id) != nullptr) {
    m_backend.m_events->on_document_ready(id, document);
  }
}

// The address falls back to that of the document still running, and that address, not the failed
// target, is what the event reports. Open permission questions stay, since the document that asked
// them does too.
void HeadlessDriver::abandon(HeadlessWindow& w, PageLoadPhase phase) {
  w.loading.reset();
  w.url = w.document.url;
  m_backend.m_events->on_page_load(w.id, phase, w.url);
}

void HeadlessDriver::crash_page(std::string_view label) {
  auto* w = window(label);
  if (w == nullptr || !m_backend.m_events) {
    return;
  }
  // The view keeps its address; no document runs behind it any more.
  w->loading.reset();
  w->prompts.clear();
  // The empty id stands for no running document; the next commit() hands out a fresh one.
  w->document = PageDocument{w->url, {}};
  m_backend.m_events->on_web_process_terminated(w->id);
}

void HeadlessDriver::report_load(std::string_view label, PageLoadPhase phase) {
  auto* w = window(label);
  if (w == nullptr || !m_backend.m_events) {
    return;
  }
  switch (phase) {
    case PageLoadPhase::requested:
      // A reload aims at the address already shown, so it counts as a request but leaves the
      // history alone.
      w->loading = w->url;
      w->requests.push_back(w->url);
      m_backend.m_events->on_page_load(w->id, phase, w->url);
      break;
    case PageLoadPhase::started: commit(*w); break;
    // Nothing in the model changes: commit() already cleared the load at started, so from then on
    // redirect() answers cancel.
    case PageLoadPhase::finished: m_backend.m_events->on_page_load(w->id, phase, w->url); break;
    case PageLoadPhase::abandoned:
    case PageLoadPhase::failed: abandon(*w, phase); break;
  }
}

// Visits every window, so the one losing focus is updated as well as the one gaining it, and only
// windows whose state changes send an event. A label that matches no window takes the focus away
// from all of them.
void HeadlessDriver::user_focus(std::string_view label) {
  for (auto& [id, window] : m_backend.m_windows) {
    auto& w = window->model();
    const bool focus = w.blueprint.label == label;
    if (w.focused != focus) {
      w.focused = focus;
      if (m_backend.m_events) {
        m_backend.m_events->on_focus_changed(id, focus);
      }
    }
  }
}

void HeadlessDriver::user_key_press(std::string_view label) {
  if (window(label) != nullptr) {
    m_backend.m_typing.start();
  }
}

void HeadlessDriver::user_minimize(std::string_view label) {
  if (auto* w = window(label)) {
    w->minimized = true;
    w->focused = false;
  }
}

void HeadlessDriver::user_move(std::string_view label, Position to) {
  if (auto* w = window(label)) {
    // Where the compositor places windows, the application is told of a
    // move but learns nothing of where to.
    if (m_backend.m_places_windows) {
      w->position = to;
    }
    // The event goes out even when the position was not stored; it then carries the old one, so a
    // move from 0,0 to 50,80 is reported as 0,0.
    if (m_backend.m_events) {
      m_backend.m_events->on_moved(w->id, w->position);
    }
  }
}

void HeadlessDriver::user_resize(std::string_view label, Size to) {
  if (auto* w = window(label)) {
    w->size = to;
    if (m_backend.m_events) {
      m_backend.m_events->on_resized(w->id, w->size);
    }
  }
}

void HeadlessDriver::user_input(std::string_view label) {
  if (auto* w = window(label); w != nullptr && m_backend.m_events) {
    m_backend.m_events->on_user_input(w->id);
  }
}

void HeadlessDriver::user_close(std::string_view label) {
  if (auto* w = window(label)) {
    (void)m_backend.m_windows.at(w->id)->request_close();
  }
}

namespace {

// Searches submenus at any depth and does not stop at the first match, so several check items
// sharing the id all flip.
void flip_check(std::vector<MenuItem>& items, std::string_view id) {
  for (MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::check && item.id == id) {
      item.checked = !item.checked;
    }
    flip_check(item.children, id);
  }
}

}  // namespace

// The same id may appear in the application's bar, in window bars and in open pop-ups, so each
// copy is flipped to keep them in step. This happens before the event, so the handler reads the
// new mark. The event is sent even if no menu holds the id.
void HeadlessDriver::choose_menu_item(std::string_view id) {
  if (m_backend.m_menu) {
    flip_check(m_backend.m_menu->submenus, id);
  }
  for (auto& [window_id, window] : m_backend.m_windows) {
    auto& w = window->model();
    if (w.menu) {
      flip_check(w.menu->submenus, id);
    }
    for (auto& popup : w.popups) {
      flip_check(popup.menu.submenus, id);
    }
  }
  if (m_backend.m_events) {
    m_backend.m_events->on_menu_item(id);
  }
}

void HeadlessDriver::resume() {
  if (m_backend.m_events) {
    m_backend.m_events->on_resumed();
  }
}

void HeadlessDriver::reopen() {
  if (m_backend.m_events) {
    m_backend.m_events->on_reopen();
  }
}

void HeadlessDriver::request_new_window(std::string_view label, std::string_view url) {
  if (auto* w = window(label); w != nullptr && m_backend.m_events) {
    m_backend.m_events->on_new_window_request(w->id, url);
  }
}

void HeadlessDriver::set_displays(std::vector<Display> displays, std::optional<std::size_t> primary) {
  m_backend.m_displays = std::move(displays);
  m_backend.m_primary = primary;
}

Result<std::filesystem::path> HeadlessDriver::download(std::string_view label, std::string_view suggested_name,
                                                       std::string_view bytes, DownloadEnd end) {
  const auto* w = window(label);
  if (w == nullptr) {
    return std::unexpected("no such window");
  }
  // The page itself acts as the asker, with a user gesture, and the source is made up from its
  // address: a document at /page downloads /page/download.
  return download_from(label, DownloadAsker{w->document.url, w->document.url + "/download", true}, suggested_name,
                       bytes, end);
}

Result<std::filesystem::path> HeadlessDriver::download_from(std::string_view label, const DownloadAsker& asker,
                                                            std::string_view suggested_name, std::string_view bytes,
                                                            DownloadEnd end) {
  const auto* w = window(label);
  if (w == nullptr || !m_backend.m_events) {
    return std::unexpected("no such window");
  }
  const WindowId id = w->id;
  auto file = m_backend.m_events->on_download_requested(
      id, DownloadRequest{w->document.url, asker.source_url, std::string(suggested_name), asker.referer,
                          asker.user_gesture});
  if (!file) {
    return std::unexpected(file.error());
  }
  // A cancelled download leaves the partial file uncreated, while a failed one still writes all
  // the bytes. The stream closes at the end of this block, so the bytes are on disk before the end
  // is reported.
  if (end != DownloadEnd::cancelled) {
    std::ofstream out((*file)->partial_path(), std::ios::binary | std::ios::trunc);
    (*file)->partial_created();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const DownloadReport report = m_backend.m_events->on_download_ended(id, **file, end);
  // The framework's report decides, not the end the test passed in: a download told as finished
  // still returns an error if the report says otherwise.
  if (report.end != DownloadEnd::finished) {
    return std::unexpected(report.end == DownloadEnd::cancelled ? "download_cancelled" : "download_failed");
  }
  return report.path;
}

PermissionVerdict HeadlessDriver::request_permission(std::string_view label, PermissionKind kind) {
  auto* w = window(label);
  if (w == nullptr || !m_backend.m_events) {
    return PermissionVerdict::deny;
  }
  const PermissionDecision decision =
      m_backend.m_events->on_permission_request(w->id, PermissionRequest{kind, w->document.url});
  // Only ask leaves a question behind. It keeps the origin from the decision, which
  // answer_prompt() later hands back with the answer.
  if (decision.verdict == PermissionVerdict::ask) {
    w->prompts.push_back({kind, decision.origin});
  }
  return decision.verdict;
}

void HeadlessDriver::answer_prompt(std::string_view label, bool allow) {
  auto* w = window(label);
  if (w == nullptr || w->prompts.empty() || !m_backend.m_events) {
    return;
  }
  // Copied before the erase destroys it, and taken off the list before the event, so the handler
  // no longer finds the question open.
  const HeadlessWindow::Prompt prompt = w->prompts.front();
  w->prompts.erase(w->prompts.begin());
  m_backend.m_events->on_permission_answer(w->id, prompt.kind, prompt.origin, allow);
}

}  // namespace shellkit::headless
