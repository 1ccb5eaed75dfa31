// The backend's operations on windows and the desktop, answered from the
// in-memory model.

#include "shellkit/headless/headless_backend.h"

#include <algorithm>
#include <cmath>

namespace shellkit::headless {

using json = nlohmann::json;

// Answers the application's window and desktop calls from plain members, with no real window
// system behind them. Windows live in a map by id that owns them, and callers get weak pointers.
// An operation that can be told to fail checks its flag first, so a refusal leaves the model as it
// was. Creating or destroying a window also tells the attached BackendEvents, if there is one, and
// at that moment the window is still found by its id.
HeadlessBackend::HeadlessBackend(Workers workers)
    : m_displays{Display{"virtual-1", Rect{0, 0, 1920, 1080}, 1.0}}, m_primary(0), m_workers(workers) {}

// The flag is shared: code that copied the pointer before running a job can still read it once
// this object is gone, and so learn to touch no member.
HeadlessBackend::~HeadlessBackend() { *m_alive = false; }

HeadlessWindow* HeadlessBackend::find(WindowId id) {
  auto it = m_windows.find(id);
  return it == m_windows.end() ? nullptr : &it->second->model();
}

const HeadlessWindow* HeadlessBackend::find(WindowId id) const {
  auto it = m_windows.find(id);
  return it == m_windows.end() ? nullptr : &it->second->model();
}

// Without a fail_label a raised flag hits every window; with one, only the window of that label.
bool HeadlessBackend::fails(bool flag, const HeadlessWindow& w) const {
  if (!flag) {
    return false;
  }
  return !m_failures.fail_label || w.blueprint.label == *m_failures.fail_label;
}

Result<std::weak_ptr<BackendWindow>> HeadlessBackend::create_window(WindowId id, const WindowSpec& blueprint) {
  // The same rule as fails(), on the blueprint's label because no model exists yet. A refusal uses
  // up no document number and sends no event.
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
  // Logical size to physical pixels, to the nearest: 801 wide at scale 1.5 is 1201.5, stored as
  // 1202.
  w.size = Size{static_cast<std::uint32_t>(std::lround(blueprint.inner_size.width * w.scale_factor)),
                static_cast<std::uint32_t>(std::lround(blueprint.inner_size.height * w.scale_factor))};
  // Unlike the size, a requested position is only rounded, not scaled. It is ignored when the
  // backend does not place windows.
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
  // Copied because the model is moved into the window next, and the event below still needs the
  // document.
  const PageDocument first = w.document;
  auto window = std::make_shared<HeadlessNativeWindow>(*this, std::move(w));
  // Stored before the event, so that a handler can already reach the window. The id must be new:
  // emplace keeps an existing entry, and the returned weak pointer would then expire at once.
  m_windows.emplace(id, window);
  if (m_events) {
    m_events->on_document_ready(id, first);
  }
  return window;
}

void HeadlessBackend::destroy(WindowId id) {
  if (find(id) == nullptr) {
    return;
  }
  if (m_events) {
    m_events->on_destroyed(id);
  }
  // Erased after the event, by id and not through an iterator kept across the handler, which may
  // change the map.
  m_windows.erase(id);
}

Status HeadlessBackend::set_find_bar_texts(const FindBarTexts& texts) {
  m_find_texts = texts;
  return {};
}

Result<std::vector<std::string>> HeadlessBackend::set_spell_checking(const std::vector<std::string>& languages) {
  // Each call replaces the whole list. Languages without a dictionary are dropped and the rest
  // keep the order asked for, so the result tells the caller what took effect.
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
  // The index may point past the display list; that counts as having no primary display, which is
  // an empty success and not an error.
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

Result<RgbaImage> HeadlessBackend::decode_image(const std::vector<std::uint8_t>&) {
  return std::unexpected("image decoding is not available");
}

Status HeadlessBackend::hide_application() {
  for (auto& [id, window] : m_windows) {
    auto& w = window->model();
    // Only windows visible now are noted, so show_application() does not reveal one that was
    // hidden before. A second hide finds none visible and adds nothing.
    if (w.visible) {
      m_hidden_by_application.push_back(id);
    }
    w.visible = false;
  }
  return {};
}

Status HeadlessBackend::show_application() {
  // The list is emptied as it is taken, so a repeated show does nothing. Windows destroyed in the
  // meantime are skipped by find().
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

Result<std::filesystem::path> HeadlessBackend::download_folder() {
  if (!m_download_folder) {
    return std::unexpected("no download folder");
  }
  return *m_download_folder;
}

Status HeadlessBackend::set_badge_count(std::optional<std::int64_t> count) {
  m_badge = count;
  return {};
}

}  // namespace shellkit::headless
