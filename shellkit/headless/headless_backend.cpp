// The backend's operations on windows and the desktop, answered from the
// in-memory model.

#include "shellkit/headless/headless_backend.h"

#include <algorithm>
#include <cmath>

namespace shellkit::headless {

using json = nlohmann::json;

namespace {
const std::string no_window = "no such window";
}

HeadlessBackend::HeadlessBackend(Workers workers)
    : m_displays{Display{"virtual-1", Rect{0, 0, 1920, 1080}, 1.0}}, m_primary(0), m_workers(workers) {}

HeadlessBackend::~HeadlessBackend() { *m_alive = false; }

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
  w.visible = blueprint.visible;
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

Status HeadlessBackend::set_focus(WindowId id, const std::optional<std::string>& activation_token) {
  if (find(id) == nullptr) {
    return std::unexpected(no_window);
  }
  find(id)->requests_made.push_back(activation_token ? "focus token=" + *activation_token : "focus");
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

void HeadlessBackend::check_responsive(WindowId id, std::chrono::milliseconds within,
                                       std::function<void(bool)> answer) {
  const auto* w = find(id);
  if (w == nullptr) {
    return;
  }
  // A responsive process answers at once; a stuck one is reported when the wait is over.
  const bool responsive = w->responsive;
  post_after(responsive ? std::chrono::milliseconds(0) : within,
             [answer = std::move(answer), responsive] { answer(responsive); });
}

Status HeadlessBackend::request_attention(WindowId id, bool on) {
  auto* w = find(id);
  if (w == nullptr) {
    return std::unexpected(no_window);
  }
  w->attention = on;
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
  w->position.x =
      static_cast<std::int32_t>(on->rect.x + (static_cast<std::int64_t>(on->rect.width) - w->size.width) / 2);
  w->position.y =
      static_cast<std::int32_t>(on->rect.y + (static_cast<std::int64_t>(on->rect.height) - w->size.height) / 2);
  return {};
}

Result<std::string> HeadlessBackend::title(WindowId id) {
  const auto* w = find(id);
  return w ? Result<std::string>(w->blueprint.title) : std::unexpected(no_window);
}

Status HeadlessBackend::start_dragging(WindowId id) { return find(id) ? Status{} : std::unexpected(no_window); }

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

std::vector<std::string> HeadlessBackend::installed_dictionaries() {
  auto sorted = m_dictionaries;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

bool HeadlessBackend::choose_dictionary(const std::string& dictionary) {
  if (std::find(m_dictionaries.begin(), m_dictionaries.end(), dictionary) == m_dictionaries.end()) {
    return false;
  }
  const bool in_use = std::find(m_spell_checking.begin(), m_spell_checking.end(), dictionary) != m_spell_checking.end();
  if (m_spelling_chosen) {
    m_spelling_chosen(dictionary, !in_use);
  }
  return true;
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
  ++m_menu_builds;
  ++m_app_menu_builds;
  return {};
}

Status HeadlessBackend::set_window_menu(WindowId window, const std::optional<Menu>& menu) {
  auto* w = find(window);
  if (w == nullptr) {
    return std::unexpected("no such window");
  }
  w->menu = menu;
  ++w->menu_builds;
  ++m_menu_builds;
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

}  // namespace shellkit::headless
