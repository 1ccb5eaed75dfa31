#include "shellkit/headless/headless_backend.h"

#include <fstream>

#include <algorithm>
#include <cmath>

#include "shellkit/bridge/bridge_protocol.h"

namespace shellkit::headless {

using json = nlohmann::json;

namespace {
const std::string no_window = "no such window";
}

HeadlessBackend::HeadlessBackend()
    : m_displays{Display{"virtual-1", Rect{0, 0, 1920, 1080}, 1.0}}, m_primary(0) {}

int HeadlessBackend::run(std::function<void()> on_ready, std::function<void()> on_exit) {
  m_on_exit = std::move(on_exit);
  on_ready();
  drain();
  return m_exit_status.value_or(0);
}

void HeadlessBackend::quit(int status) {
  if (m_exit_status) {
    return;
  }
  m_exit_status = status;
  if (auto on_exit = std::move(m_on_exit)) {
    on_exit();
  }
}

bool HeadlessBackend::bus_request(ApplicationRequest request) {
  if (!m_application_bus->served) {
    return false;
  }
  post([bus = m_application_bus, request = std::move(request)] {
    if (bus->served) {
      bus->served(request);
    }
  });
  return true;
}

void HeadlessBackend::post(std::function<void()> job) {
  std::lock_guard lock(m_queue_mutex);
  m_queue.push_back(std::move(job));
}

void HeadlessBackend::post_after(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard lock(m_queue_mutex);
  m_timers.push_back(Timer{m_now + delay, m_timer_sequence++, std::move(job)});
}

std::uint64_t HeadlessBackend::post_after_cancellable(std::chrono::milliseconds delay, std::function<void()> job) {
  std::lock_guard lock(m_queue_mutex);
  const std::uint64_t sequence = m_timer_sequence++;
  m_timers.push_back(Timer{m_now + delay, sequence, std::move(job)});
  return sequence + 1;  // never 0
}

void HeadlessBackend::cancel_timer(std::uint64_t id) {
  std::lock_guard lock(m_queue_mutex);
  std::erase_if(m_timers, [id](const Timer& timer) { return timer.sequence + 1 == id; });
}

std::size_t HeadlessBackend::armed_timers() const {
  std::lock_guard lock(m_queue_mutex);
  return m_timers.size();
}

std::chrono::nanoseconds HeadlessBackend::now() const {
  std::lock_guard lock(m_queue_mutex);
  return m_now;
}

HeadlessBackend::~HeadlessBackend() { *m_alive = false; }

void HeadlessBackend::drain() {
  const auto alive = m_alive;
  while (*alive) {
    std::function<void()> job;
    {
      std::lock_guard lock(m_queue_mutex);
      if (m_queue.empty()) {
        return;
      }
      job = std::move(m_queue.front());
      m_queue.pop_front();
    }
    job();
  }
}

void HeadlessBackend::advance(std::chrono::nanoseconds by) {
  const auto alive = m_alive;
  drain();
  if (!*alive) {
    return;
  }
  const auto until = now() + by;
  while (*alive) {
    Timer next;
    {
      std::lock_guard lock(m_queue_mutex);
      auto it = std::ranges::min_element(m_timers, [](const Timer& a, const Timer& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
      });
      if (it == m_timers.end() || it->due > until) {
        m_now = until;
        break;
      }
      next = std::move(*it);
      m_timers.erase(it);
      m_now = std::max(m_now, next.due);
    }
    next.job();
    if (*alive) {
      drain();
    }
  }
  if (*alive) {
    drain();
  }
}

// --- windows ---------------------------------------------------------------

HeadlessWindow* HeadlessBackend::find(WindowId id) {
  auto it = m_windows.find(id);
  return it == m_windows.end() ? nullptr : &it->second;
}

const HeadlessWindow* HeadlessBackend::find(WindowId id) const {
  auto it = m_windows.find(id);
  return it == m_windows.end() ? nullptr : &it->second;
}

bool HeadlessBackend::fails(bool flag, WindowId id) const {
  if (!flag) {
    return false;
  }
  if (!m_failures.fail_label) {
    return true;
  }
  const auto* w = find(id);
  return w != nullptr && w->blueprint.label == *m_failures.fail_label;
}

Status HeadlessBackend::create_window(WindowId id, const WindowSpec& blueprint) {
  if (m_failures.create_window && (!m_failures.fail_label || *m_failures.fail_label == blueprint.label)) {
    return std::unexpected("the window system refused to create the window");
  }
  HeadlessWindow w;
  w.id = id;
  w.blueprint = blueprint;
  w.url = blueprint.url;
  w.history.push_back(blueprint.url);
  // A window takes the scale of the display it opens on (the primary).
  if (m_primary && *m_primary < m_displays.size() && m_displays[*m_primary].scale_factor > 0) {
    w.scale_factor = m_displays[*m_primary].scale_factor;
  }
  w.size = Size{static_cast<std::uint32_t>(std::lround(blueprint.inner_size.width * w.scale_factor)),
                static_cast<std::uint32_t>(std::lround(blueprint.inner_size.height * w.scale_factor))};
  if (blueprint.position && m_places_windows) {
    w.position = Position{static_cast<std::int32_t>(std::lround(blueprint.position->x)),
                          static_cast<std::int32_t>(std::lround(blueprint.position->y))};
  } else {
    // Where a window manager would put a new window: the primary display's corner.
    if (m_primary && *m_primary < m_displays.size()) {
      w.position = Position{m_displays[*m_primary].rect.x, m_displays[*m_primary].rect.y};
    }
  }
  // The first document commits at once, so that tests start from a page.
  w.document = PageDocument{w.url, "document-" + std::to_string(m_next_document++)};
  const PageDocument first = w.document;
  m_windows.emplace(id, std::move(w));
  if (m_events) {
    m_events->on_document_ready(id, first);
  }
  return {};
}

void HeadlessBackend::destroy(WindowId id) {
  if (find(id) == nullptr) {
    return;
  }
  if (m_events) {
    m_events->on_destroyed(id);
  }
  m_windows.erase(id);
}

Status HeadlessBackend::request_close(WindowId id) {
  if (find(id) == nullptr) {
    return std::unexpected(no_window);
  }
  const auto decision = m_events ? m_events->on_close_requested(id) : CloseDecision::close;
  if (decision == CloseDecision::close) {
    destroy(id);
  }
  return {};
}

Result<std::string> HeadlessBackend::url(WindowId id) {
  const auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  return w->url;
}

Status HeadlessBackend::navigate(WindowId id, const std::string& url) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->requests_made.push_back("navigate " + url);
  // A programmatic navigation passes the same decisions as any other; as in
  // the engine, they come later, from the loop, never inside this call.
  post([this, id, url] {
    if (const auto* still = find(id)) {
      (void)user_navigate(still->blueprint.label, url);
    }
  });
  return {};
}

Status HeadlessBackend::reload(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  ++w->reloads;
  return {};
}

Status HeadlessBackend::set_zoom(WindowId id, double factor) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  if (fails(m_failures.set_zoom, id)) {
    return std::unexpected("zoom refused");
  }
  w->zoom = factor;
  return {};
}

Result<double> HeadlessBackend::zoom(WindowId id) {
  const auto* w = find(id);
  return w ? Result<double>(w->zoom) : std::unexpected(no_window);
}

Result<bool> HeadlessBackend::is_focused(WindowId id) {
  const auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  if (fails(m_failures.is_focused, id)) {
    return std::unexpected("focus query failed");
  }
  return w->focused;
}

Status HeadlessBackend::set_focus_with_token(WindowId id, const std::string& token) {
  if (find(id) == nullptr) {
    return std::unexpected(no_window);
  }
  find(id)->requests_made.push_back("focus token=" + token);
  user_focus(find(id)->blueprint.label);
  return {};
}

Status HeadlessBackend::set_focus(WindowId id) {
  if (find(id) == nullptr) {
    return std::unexpected(no_window);
  }
  find(id)->requests_made.push_back("focus");
  user_focus(find(id)->blueprint.label);
  return {};
}

Status HeadlessBackend::show(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->requests_made.push_back("show");
  w->visible = true;
  return {};
}

Status HeadlessBackend::hide(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  if (fails(m_failures.hide, id)) {
    return std::unexpected("hide refused");
  }
  w->visible = false;
  if (w->focused) {
    w->focused = false;
    if (m_events) {
      m_events->on_focus_changed(id, false);
    }
  }
  return {};
}

Result<bool> HeadlessBackend::is_visible(WindowId id) {
  const auto* w = find(id);
  return w ? Result<bool>(w->visible) : std::unexpected(no_window);
}

Status HeadlessBackend::minimize(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->minimized = true;
  return {};
}

Status HeadlessBackend::unminimize(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->requests_made.push_back("unminimize");
  w->minimized = false;
  return {};
}

Result<bool> HeadlessBackend::is_minimized(WindowId id) {
  const auto* w = find(id);
  return w ? Result<bool>(w->minimized) : std::unexpected(no_window);
}

Status HeadlessBackend::maximize(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->maximized = true;
  return {};
}

Status HeadlessBackend::toggle_maximize(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->maximized = !w->maximized;
  return {};
}

Result<bool> HeadlessBackend::is_maximized(WindowId id) {
  const auto* w = find(id);
  return w ? Result<bool>(w->maximized) : std::unexpected(no_window);
}

Result<Position> HeadlessBackend::outer_position(WindowId id) {
  const auto* w = find(id);
  return w ? Result<Position>(w->position) : std::unexpected(no_window);
}

Result<Size> HeadlessBackend::outer_size(WindowId id) {
  const auto* w = find(id);
  return w ? Result<Size>(w->size) : std::unexpected(no_window);
}

Result<Position> HeadlessBackend::inner_position(WindowId id) { return outer_position(id); }
Result<Size> HeadlessBackend::inner_size(WindowId id) { return outer_size(id); }

Result<double> HeadlessBackend::scale_factor(WindowId id) {
  const auto* w = find(id);
  return w ? Result<double>(w->scale_factor) : std::unexpected(no_window);
}

Status HeadlessBackend::set_inner_size(WindowId id, Size physical) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->size = physical;
  return {};
}

Status HeadlessBackend::set_outer_position(WindowId id, Position physical) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  if (m_places_windows) {
    w->position = physical;
  }
  return {};
}

Status HeadlessBackend::center(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  if (!m_places_windows) {
    return {};
  }
  // The display the window is on: the one holding its top-left corner, else the primary.
  const Display* on = nullptr;
  for (const auto& d : m_displays) {
    if (rects_touch(Rect{w->position.x, w->position.y, 1, 1}, d.rect)) {
      on = &d;
      break;
    }
  }
  if (on == nullptr && m_primary && *m_primary < m_displays.size()) {
    on = &m_displays[*m_primary];
  }
  if (on == nullptr) {
    return std::unexpected("no display");
  }
  w->position.x = static_cast<std::int32_t>(on->rect.x + (static_cast<std::int64_t>(on->rect.width) - w->size.width) / 2);
  w->position.y =
      static_cast<std::int32_t>(on->rect.y + (static_cast<std::int64_t>(on->rect.height) - w->size.height) / 2);
  return {};
}

Result<std::string> HeadlessBackend::title(WindowId id) {
  const auto* w = find(id);
  return w ? Result<std::string>(w->blueprint.title) : std::unexpected(no_window);
}

Status HeadlessBackend::start_dragging(WindowId id) {
  return find(id) ? Status{} : std::unexpected(no_window);
}

Result<WindowTraits> HeadlessBackend::traits(WindowId id) {
  const auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  return w->traits;
}

Result<Rect> HeadlessBackend::web_view_bounds(WindowId id) {
  const auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  return w->web_view.value_or(Rect{0, 0, w->size.width, w->size.height});
}

Status HeadlessBackend::toggle_developer_tools(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  if (!w->blueprint.developer_tools) {
    return std::unexpected("developer tools are off");
  }
  ++w->developer_tools_toggles;
  return {};
}

Status HeadlessBackend::deliver_to_page(WindowId id, const std::string& message) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->delivered.push_back(json::parse(message));
  w->delivered_text.push_back(message);
  return {};
}

Status HeadlessBackend::show_find_bar(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  ++w->find_bar_shown;
  return {};
}

Status HeadlessBackend::print(WindowId id) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  ++w->print_dialogs;
  return {};
}

Status HeadlessBackend::set_find_bar_texts(const FindBarTexts& texts) {
  m_find_texts = texts;
  return {};
}

Result<std::vector<std::string>> HeadlessBackend::set_spell_checking(const std::vector<std::string>& languages) {
  m_spell_checking.clear();
  for (const auto& language : languages) {
    if (std::find(m_dictionaries.begin(), m_dictionaries.end(), language) != m_dictionaries.end()) {
      m_spell_checking.push_back(language);
    }
  }
  return m_spell_checking;
}

Result<std::vector<Display>> HeadlessBackend::displays() {
  if (m_failures.displays) {
    return std::unexpected("display query failed");
  }
  return m_displays;
}

Result<std::optional<Display>> HeadlessBackend::primary_display() {
  if (m_failures.displays) {
    return std::unexpected("display query failed");
  }
  if (m_primary && *m_primary < m_displays.size()) {
    return std::optional<Display>(m_displays[*m_primary]);
  }
  return std::optional<Display>();
}

Status HeadlessBackend::set_menu(const Menu& menu) {
  if (m_failures.set_menu) {
    return std::unexpected("the menu bar refused the menu");
  }
  m_menu = menu;
  return {};
}

Status HeadlessBackend::set_window_menu(WindowId window, const std::optional<Menu>& menu) {
  auto* w = find(window);
  if (w == nullptr) {
    return std::unexpected("no such window");
  }
  w->menu = menu;
  return {};
}

Status HeadlessBackend::popup_menu(WindowId window, const Menu& menu, std::optional<Position> position) {
  auto* w = find(window);
  if (w == nullptr) {
    return std::unexpected("no such window");
  }
  w->popups.push_back({menu, position});
  return {};
}

Result<RgbaImage> HeadlessBackend::decode_image(const std::vector<std::uint8_t>&) {
  return std::unexpected("image decoding is not available");
}

Status HeadlessBackend::hide_application() {
  for (auto& [id, w] : m_windows) {
    if (w.visible) {
      m_hidden_by_application.push_back(id);
    }
    w.visible = false;
  }
  return {};
}

Status HeadlessBackend::show_application() {
  for (const WindowId id : std::exchange(m_hidden_by_application, {})) {
    if (auto* w = find(id)) {
      w->visible = true;
    }
  }
  return {};
}

Status HeadlessBackend::open_external(const std::string& url) {
  m_opened.push_back(url);
  return {};
}

Status HeadlessBackend::set_badge_count(std::optional<std::int64_t> count) {
  m_badge = count;
  return {};
}

// --- the page ----------------------------------------------------------------

std::uint64_t HeadlessBackend::invoke(std::string_view label, std::string_view command, const json& args) {
  const std::uint64_t id = m_next_call++;
  // A page's text is always UTF-8: what is not becomes U+FFFD, as in the engine.
  page_message(label, json{{"kind", bridge::kind_invoke}, {"id", id}, {"cmd", command}, {"args", args}}.dump(
                          -1, ' ', false, json::error_handler_t::replace));
  return id;
}

std::optional<json> HeadlessBackend::reply(std::string_view label, std::uint64_t call_id) const {
  const auto* w = window(label);
  if (w == nullptr) {
    return std::nullopt;
  }
  for (const auto& envelope : w->delivered) {
    if (envelope.value("kind", "") == bridge::kind_reply && envelope.value("id", std::uint64_t{0}) == call_id) {
      return envelope;
    }
  }
  return std::nullopt;
}

std::optional<json> HeadlessBackend::call(std::string_view label, std::string_view command, const json& args) {
  const auto id = invoke(label, command, args);
  drain();
  return reply(label, id);
}

void HeadlessBackend::page_emit(std::string_view label, std::string_view event, std::string payload_text) {
  invoke(label, "event.emit", json{{"event", event}, {"payload", std::move(payload_text)}});
}

void HeadlessBackend::page_emit_to(std::string_view label, std::string_view target, std::string_view event,
                                   std::string payload_text) {
  invoke(label, "event.emit_to", json{{"target", target}, {"event", event}, {"payload", std::move(payload_text)}});
}

void HeadlessBackend::page_listen(std::string_view label, std::string_view event) {
  invoke(label, "event.listen", json{{"event", event}});
}

void HeadlessBackend::page_message(std::string_view label, std::string_view raw_envelope) {
  const auto* w = window(label);
  if (w != nullptr && m_events) {
    m_events->on_page_message(w->id, w->document, raw_envelope);
  }
}

std::uint64_t HeadlessBackend::invoke_from(std::string_view label, const PageDocument& sender,
                                           std::string_view command, const json& args) {
  const std::uint64_t id = m_next_call++;
  const auto* w = window(label);
  if (w != nullptr && m_events) {
    m_events->on_page_message(
        w->id, sender,
        json{{"kind", bridge::kind_invoke}, {"id", id}, {"cmd", command}, {"args", args}}.dump(
            -1, ' ', false, json::error_handler_t::replace));
  }
  return id;
}

std::vector<json> HeadlessBackend::page_events(std::string_view label, std::string_view event) const {
  std::vector<json> events;
  if (const auto* w = window(label)) {
    for (const auto& envelope : w->delivered) {
      if (envelope.value("kind", "") == bridge::kind_event && (event.empty() || envelope.value("event", "") == event)) {
        events.push_back(envelope);
      }
    }
  }
  return events;
}

void HeadlessBackend::clear_page_events(std::string_view label) {
  if (auto* w = window(label)) {
    std::erase_if(w->delivered, [](const json& e) { return e.value("kind", "") == bridge::kind_event; });
  }
}

// --- the user and the engine ---------------------------------------------------

NavigationVerdict HeadlessBackend::decide(WindowId id, std::string_view url) {
  // The engine applies the application's rule before the request leaves,
  // and asks the window's hook as well.
  if (m_rule) {
    const auto parsed = url::Url::parse(url);
    if (!parsed || !m_rule->allows(*parsed)) {
      return NavigationVerdict::cancel;
    }
  }
  return m_events ? m_events->on_navigation(id, url) : NavigationVerdict::allow;
}

NavigationVerdict HeadlessBackend::user_navigate(std::string_view label, std::string_view url) {
  auto* w = window(label);
  if (w == nullptr || !m_events) {
    return NavigationVerdict::cancel;
  }
  const WindowId id = w->id;
  const auto verdict = decide(id, url);
  if (verdict == NavigationVerdict::allow) {
    if (auto* still = find(id)) {
      still->url = std::string(url);
      still->loading = still->url;
      still->history.push_back(still->url);
      still->requests.push_back(still->url);
      m_events->on_page_load(id, PageLoadPhase::requested, still->url);
    }
  }
  return verdict;
}

NavigationVerdict HeadlessBackend::redirect(std::string_view label, std::string_view url) {
  auto* w = window(label);
  if (w == nullptr || !m_events || !w->loading) {
    return NavigationVerdict::cancel;
  }
  const WindowId id = w->id;
  const auto verdict = decide(id, url);
  if (auto* still = find(id); still != nullptr && still->loading) {
    if (verdict == NavigationVerdict::allow) {
      still->url = std::string(url);
      still->loading = still->url;
      still->requests.push_back(still->url);
    } else {
      abandon(*still);
    }
  }
  return verdict;
}

void HeadlessBackend::commit(HeadlessWindow& w) {
  const WindowId id = w.id;
  w.loading.reset();
  w.prompts.clear();
  w.document = PageDocument{w.url, "document-" + std::to_string(m_next_document++)};
  const PageDocument document = w.document;
  m_events->on_page_load(id, PageLoadPhase::started, document.url);
  // The new document's bridge announces itself before the document's own scripts run.
  if (find(id) != nullptr) {
    m_events->on_document_ready(id, document);
  }
}

void HeadlessBackend::abandon(HeadlessWindow& w, PageLoadPhase phase) {
  w.loading.reset();
  w.url = w.document.url;
  m_events->on_page_load(w.id, phase, w.url);
}

void HeadlessBackend::crash_page(std::string_view label) {
  auto* w = window(label);
  if (w == nullptr || !m_events) {
    return;
  }
  // The view keeps its address; no document runs behind it any more.
  w->loading.reset();
  w->prompts.clear();
  w->document = PageDocument{w->url, {}};
  m_events->on_web_process_terminated(w->id);
}

void HeadlessBackend::report_load(std::string_view label, PageLoadPhase phase) {
  auto* w = window(label);
  if (w == nullptr || !m_events) {
    return;
  }
  switch (phase) {
    case PageLoadPhase::requested:
      w->loading = w->url;
      w->requests.push_back(w->url);
      m_events->on_page_load(w->id, phase, w->url);
      break;
    case PageLoadPhase::started:
      commit(*w);
      break;
    case PageLoadPhase::finished:
      m_events->on_page_load(w->id, phase, w->url);
      break;
    case PageLoadPhase::abandoned:
    case PageLoadPhase::failed:
      abandon(*w, phase);
      break;
  }
}

void HeadlessBackend::user_focus(std::string_view label) {
  for (auto& [id, w] : m_windows) {
    const bool focus = w.blueprint.label == label;
    if (w.focused != focus) {
      w.focused = focus;
      if (m_events) {
        m_events->on_focus_changed(id, focus);
      }
    }
  }
}

void HeadlessBackend::user_key_press(std::string_view label) {
  if (window(label) != nullptr) {
    m_typing.start();
  }
}

void HeadlessBackend::user_minimize(std::string_view label) {
  if (auto* w = window(label)) {
    w->minimized = true;
    w->focused = false;
  }
}

void HeadlessBackend::user_move(std::string_view label, Position to) {
  if (auto* w = window(label)) {
    // Where the compositor places windows, the application is told of a
    // move but learns nothing of where to.
    if (m_places_windows) {
      w->position = to;
    }
    if (m_events) {
      m_events->on_moved(w->id, w->position);
    }
  }
}

void HeadlessBackend::user_resize(std::string_view label, Size to) {
  if (auto* w = window(label)) {
    w->size = to;
    if (m_events) {
      m_events->on_resized(w->id, w->size);
    }
  }
}

void HeadlessBackend::user_close(std::string_view label) {
  if (auto* w = window(label)) {
    (void)request_close(w->id);
  }
}

namespace {

void flip_check(std::vector<MenuItem>& items, std::string_view id) {
  for (MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::check && item.id == id) {
      item.checked = !item.checked;
    }
    flip_check(item.children, id);
  }
}

}  // namespace

void HeadlessBackend::choose_menu_item(std::string_view id) {
  if (m_menu) {
    flip_check(m_menu->submenus, id);
  }
  for (auto& [window, w] : m_windows) {
    if (w.menu) {
      flip_check(w.menu->submenus, id);
    }
    for (auto& popup : w.popups) {
      flip_check(popup.menu.submenus, id);
    }
  }
  if (m_events) {
    m_events->on_menu_item(id);
  }
}

void HeadlessBackend::reopen() {
  if (m_events) {
    m_events->on_reopen();
  }
}

void HeadlessBackend::request_new_window(std::string_view label, std::string_view url) {
  if (auto* w = window(label); w != nullptr && m_events) {
    m_events->on_new_window_request(w->id, url);
  }
}

void HeadlessBackend::set_displays(std::vector<Display> displays, std::optional<std::size_t> primary) {
  m_displays = std::move(displays);
  m_primary = primary;
}

const HeadlessWindow* HeadlessBackend::window(std::string_view label) const {
  for (const auto& [id, w] : m_windows) {
    if (w.blueprint.label == label) {
      return &w;
    }
  }
  return nullptr;
}

HeadlessWindow* HeadlessBackend::window(std::string_view label) {
  return const_cast<HeadlessWindow*>(std::as_const(*this).window(label));
}

std::vector<std::string> HeadlessBackend::labels() const {
  std::vector<std::string> all;
  for (const auto& [id, w] : m_windows) {
    all.push_back(w.blueprint.label);
  }
  return all;
}

}  // namespace shellkit::headless

namespace shellkit::headless {

Result<std::filesystem::path> HeadlessBackend::download_folder() {
  if (!m_download_folder) {
    return std::unexpected("no download folder");
  }
  return *m_download_folder;
}

Result<std::filesystem::path> HeadlessBackend::download(std::string_view label, std::string_view suggested_name,
                                                        std::string_view bytes, DownloadEnd end) {
  const auto* w = window(label);
  if (w == nullptr) {
    return std::unexpected("no such window");
  }
  return download_from(label, DownloadAsker{w->document.url, w->document.url + "/download", true}, suggested_name,
                       bytes, end);
}

Result<std::filesystem::path> HeadlessBackend::download_from(std::string_view label, const DownloadAsker& asker,
                                                             std::string_view suggested_name, std::string_view bytes,
                                                             DownloadEnd end) {
  const auto* w = window(label);
  if (w == nullptr || !m_events) {
    return std::unexpected("no such window");
  }
  const WindowId id = w->id;
  auto file = m_events->on_download_requested(
      id, DownloadRequest{w->document.url, asker.source_url, std::string(suggested_name), asker.referer,
                          asker.user_gesture});
  if (!file) {
    return std::unexpected(file.error());
  }
  if (end != DownloadEnd::cancelled) {
    std::ofstream out((*file)->partial_path(), std::ios::binary | std::ios::trunc);
    (*file)->partial_created();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const DownloadReport report = m_events->on_download_ended(id, **file, end);
  if (report.end != DownloadEnd::finished) {
    return std::unexpected(report.end == DownloadEnd::cancelled ? "download_cancelled" : "download_failed");
  }
  return report.path;
}

PermissionVerdict HeadlessBackend::request_permission(std::string_view label, PermissionKind kind) {
  auto* w = window(label);
  if (w == nullptr || !m_events) {
    return PermissionVerdict::deny;
  }
  const PermissionDecision decision = m_events->on_permission_request(w->id, PermissionRequest{kind, w->document.url});
  if (decision.verdict == PermissionVerdict::ask) {
    w->prompts.push_back({kind, decision.origin});
  }
  return decision.verdict;
}

void HeadlessBackend::answer_prompt(std::string_view label, bool allow) {
  auto* w = window(label);
  if (w == nullptr || w->prompts.empty() || !m_events) {
    return;
  }
  const HeadlessWindow::Prompt prompt = w->prompts.front();
  w->prompts.erase(w->prompts.begin());
  m_events->on_permission_answer(w->id, prompt.kind, prompt.origin, allow);
}

}  // namespace shellkit::headless
