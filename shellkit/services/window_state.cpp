/*
 * Keeps one geometry record per window label in m_records and carries it between runs in a JSON
 * file. on_build loads the file, on_window_created applies a record and then starts watching the
 * window, and on_window_event updates the record from there. save reads the live windows once more
 * and replaces the file. m_mutex guards the maps and m_restoring; it is not recursive, so it is
 * released before a call to a method that locks it.
 */
#include "shellkit/services/window_state.h"
#include "shellkit/bridge/arguments.h"
#include "shellkit/support/json_strict.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace shellkit::services {

using json = nlohmann::ordered_json;

namespace {

// Gives nullopt for a missing key, a value of another type or one that T cannot hold. For
// std::int32_t, 3000000000 exceeds 2147483647 and is refused; for std::uint32_t, -5 is refused;
// 10.0 is floating-point and refused for both.
template <typename T>
std::optional<T> integer_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) {
    return std::nullopt;
  }
  // The parser stores non-negative numbers as unsigned. Read as signed, 18446744073709551615 would
  // become -1 and pass the std::int32_t range check.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::nullopt;
    }
    return static_cast<T>(v);
  }
  const auto v = it->get<std::int64_t>();
  if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(v);
}

std::optional<bool> bool_member(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) {
    return std::nullopt;
  }
  return it->get<bool>();
}

}  // namespace

std::optional<std::map<std::string, WindowStateRecord>> parse_window_state(std::string_view text) {
  const auto doc = parse_json_bounded(text);
  // Text that is not JSON or nests too deep arrives as a discarded value, which is not an object
  // either. An empty object is valid and gives an empty map.
  if (!doc.is_object()) {
    return std::nullopt;
  }
  std::map<std::string, WindowStateRecord> records;
  for (const auto& [label, value] : doc.items()) {
    if (!value.is_object()) {
      return std::nullopt;
    }
    const auto width = integer_member<std::uint32_t>(value, "width");
    const auto height = integer_member<std::uint32_t>(value, "height");
    const auto x = integer_member<std::int32_t>(value, "x");
    const auto y = integer_member<std::int32_t>(value, "y");
    const auto prev_x = integer_member<std::int32_t>(value, "prev_x");
    const auto prev_y = integer_member<std::int32_t>(value, "prev_y");
    const auto maximized = bool_member(value, "maximized");
    const auto visible = bool_member(value, "visible");
    const auto decorated = bool_member(value, "decorated");
    const auto fullscreen = bool_member(value, "fullscreen");
    if (!width || !height || !x || !y || !prev_x || !prev_y || !maximized || !visible || !decorated || !fullscreen) {
      return std::nullopt;
    }
    // These values are positional and must follow the member order of WindowStateRecord: two
    // swapped booleans would still compile.
    records.emplace(label, WindowStateRecord{*width, *height, *x, *y, *prev_x, *prev_y, *maximized, *visible,
                                             *decorated, *fullscreen});
  }
  return records;
}

std::string serialize_window_state(const std::map<std::string, WindowStateRecord>& records) {
  // ordered_json keeps insertion order, where the default json type would sort the keys of each
  // record by name.
  json doc = json::object();
  for (const auto& [label, r] : records) {
    doc[label] = json{{"width", r.width},
                      {"height", r.height},
                      {"x", r.x},
                      {"y", r.y},
                      {"prev_x", r.prev_x},
                      {"prev_y", r.prev_y},
                      {"maximized", r.maximized},
                      {"visible", r.visible},
                      {"decorated", r.decorated},
                      {"fullscreen", r.fullscreen}};
  }
  return doc.dump(2);
}

bool WindowState::is_tracked(std::string_view label) const { return !m_config.tracked || m_config.tracked(label); }

Status WindowState::on_build(App& app) {
  const auto folder = app.config_dir();
  if (folder.empty()) {
    return {};  // kept in memory only
  }
  // An empty m_file is what tells save to skip the disk, so it is set only once a folder is known.
  m_file = folder / file_name;
  std::ifstream in(m_file, std::ios::binary);
  if (!in) {
    return {};
  }
  std::stringstream text;
  text << in.rdbuf();
  if (auto records = parse_window_state(text.str())) {
    std::lock_guard lock(m_mutex);
    m_records.insert(records->begin(), records->end());
  }
  return {};
}

std::optional<WindowStateRecord> WindowState::record(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  auto it = m_records.find(label);
  return it == m_records.end() ? std::nullopt : std::optional(it->second);
}

void WindowState::on_window_created(const Window& window) {
  if (!is_tracked(window.label())) {
    return;
  }
  // Runs before the window enters m_watched, so events raised by this first restore are dropped as
  // unwatched. If it fails, the window is watched all the same.
  if (!m_config.no_auto_restore.contains(window.label())) {
    (void)restore(window, m_config.flags);
  }
  std::lock_guard lock(m_mutex);
  // A record that came from the file or from restore just now is left alone; otherwise a blank one
  // is added.
  m_records.try_emplace(window.label(), WindowStateRecord{});
  m_watched.insert_or_assign(window.id(), window);
}

void WindowState::on_window_event(const Window& window, const WindowEvent& event) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_watched.contains(window.id())) {
      return;
    }
    if (event.kind == WindowEvent::Kind::destroyed) {
      // The record stays in m_records, so save still writes the last state of a closed window.
      m_watched.erase(window.id());
      m_fitted.erase(window.id());
      return;
    }
    if (m_restoring.contains(window.id())) {
      return;  // the restore's own moves and resizes
    }
  }
  switch (event.kind) {
    case WindowEvent::Kind::moved: {
      // Where the compositor places windows (Wayland), positions read back
      // mean nothing: the recorded ones stay as they are.
      if (!window.placeable() || window.is_minimized().value_or(false)) {
        return;
      }
      std::lock_guard lock(m_mutex);
      // The old position moves into prev_x and prev_y. If maximizing a window at (100, 80) moves
      // it to (0, 0), x and y become 0 while prev keeps 100 and 80, which restore uses for a
      // maximized record.
      auto& r = m_records[window.label()];
      r.prev_x = r.x;
      r.prev_y = r.y;
      r.x = event.position.x;
      r.y = event.position.y;
      return;
    }
    case WindowEvent::Kind::resized: {
      if (window.is_minimized().value_or(false) || window.is_maximized().value_or(false)) {
        return;
      }
      std::lock_guard lock(m_mutex);
      auto& r = m_records[window.label()];
      const Size size = user_size(window.id(), event.size);
      r.width = size.width;
      r.height = size.height;
      return;
    }
    // Move and resize events leave the maximized flag alone, so it is read here, before the window
    // goes away.
    case WindowEvent::Kind::close_requested: record_current(window); return;
    case WindowEvent::Kind::destroyed:
    case WindowEvent::Kind::focused: return;
  }
}

void WindowState::record_current(const Window& window) {
  // Read the window first: no lock is held across a call out.
  const bool maximized = window.is_maximized().value_or(false);
  const bool minimized = window.is_minimized().value_or(false);
  const auto size = window.inner_size();
  const auto position = window.placeable() ? window.outer_position() : Result<Position>(std::unexpected("unplaced"));
  std::lock_guard lock(m_mutex);
  auto& r = m_records[window.label()];
  // The flag is recorded in any state but the geometry just in the normal one; otherwise the
  // maximized size would replace the one to return to.
  r.maximized = maximized;
  if (!minimized && !maximized) {
    if (size && size->width > 0 && size->height > 0) {
      const Size kept = user_size(window.id(), *size);
      r.width = kept.width;
      r.height = kept.height;
    }
    if (position) {
      r.x = position->x;
      r.y = position->y;
    }
  }
}

// Example: a saved 1920x1050 is shown as 1280x700 on a small display. While the window reports
// 1280x700, 1920x1050 is recorded; once the user makes it 1000x600, that is recorded instead.
Size WindowState::user_size(WindowId window, Size shown) const {
  const auto fitted = m_fitted.find(window);
  return fitted != m_fitted.end() && fitted->second.shown == shown ? fitted->second.intended : shown;
}

void WindowState::note_fitted(const Window& window, Size shown, Size intended) {
  std::lock_guard lock(m_mutex);
  if (shown == intended) {
    m_fitted.erase(window.id());
  } else {
    m_fitted.insert_or_assign(window.id(), Fitted{shown, intended});
  }
}

// The saved inner size on the display the window comes back on, and where
// its frame stays inside that display's work area.
struct FittedPlace {
  Size size;
  std::optional<Position> position;
};

// Takes and returns physical pixels but fits in logical ones: at scale 2, a saved 2400x1600 is
// fitted as 1200x800. With no display found for origin, or a zero width or height, the saved size
// comes back unchanged.
static FittedPlace fit_saved(const Window& window, const std::vector<Display>& displays, Position origin, Size saved,
                             bool move) {
  const Display* display = display_at(displays, origin, std::nullopt);
  if (display == nullptr || saved.width == 0 || saved.height == 0) {
    return {saved, std::nullopt};
  }
  const double scale = display->scale_factor > 0 ? display->scale_factor : 1.0;
  // The real frame once the window manager has framed the window.
  LogicalSize frame = assumed_frame;
  // Outer minus inner gives the frame: 816x639 around 800x600 at scale 1 is 16x39. If outer is not
  // taller, the assumed frame stays. std::min keeps the unsigned width difference from wrapping.
  if (const auto outer = window.outer_size(), inner = window.inner_size();
      outer && inner && outer->height > inner->height) {
    frame = {(outer->width - std::min(outer->width, inner->width)) / scale, (outer->height - inner->height) / scale};
  }
  const FittedSize fitted =
      fit_to_display(LogicalSize{saved.width / scale, saved.height / scale}, LogicalSize{}, *display, frame);
  Size size = saved;
  // Only a smaller fit replaces the saved pixels. The casts drop fractions, so 1280.1 becomes 1280
  // and does not outgrow the fit.
  if (fitted.size.width * scale < saved.width || fitted.size.height * scale < saved.height) {
    size = Size{static_cast<std::uint32_t>(fitted.size.width * scale),
                static_cast<std::uint32_t>(fitted.size.height * scale)};
  }
  std::optional<Position> inside;
  // A window that had to shrink was saved on a larger display: it comes back
  // inside this one. One that fits goes exactly where it was.
  if (move && size != saved) {
    const Size outer{static_cast<std::uint32_t>(size.width + frame.width * scale),
                     static_cast<std::uint32_t>(size.height + frame.height * scale)};
    inside = keep_inside(origin, outer, usable_area(*display));
  }
  return {size, inside};
}

// Applies position, then size, then the maximized state, each if its flag is set and nothing
// before it failed. Maximizing comes last so that the normal geometry is already in place
// underneath.
Status WindowState::restore(const Window& window, std::uint32_t flags) {
  // Only tracked windows have state; restoring another would start a record
  // of it that the next save writes out.
  if (!is_tracked(window.label())) {
    return std::unexpected("window `" + window.label() + "` is not tracked");
  }
  const auto saved = record(window.label());
  if (!saved || *saved == WindowStateRecord{}) {
    record_current(window);
    return {};
  }
  {
    // Until the erase at the end, on_window_event ignores this window; otherwise the moves below
    // would overwrite its record. Failures go into result instead of returning early, so that the
    // erase is reached.
    std::lock_guard lock(m_mutex);
    m_restoring.insert(window.id());
  }
  Status result;
  const auto displays = window.displays();
  std::optional<Position> restored_at;
  if ((flags & flag_position) != 0 && window.placeable()) {
    if (!displays) {
      result = std::unexpected(displays.error());
    } else {
      // Right and bottom edges are outside: on a display 1920 wide at x 0, 1919 counts and 1920
      // does not. The 64-bit sums cannot overflow.
      const auto on_display = [&](std::int64_t cx, std::int64_t cy) {
        for (const auto& d : *displays) {
          if (d.rect.x <= cx && cx < d.rect.x + static_cast<std::int64_t>(d.rect.width) && d.rect.y <= cy &&
              cy < d.rect.y + static_cast<std::int64_t>(d.rect.height)) {
            return true;
          }
        }
        return false;
      };
      const std::int64_t left = saved->x, top = saved->y;
      const std::int64_t right = left + saved->width, bottom = top + saved->height;
      // One corner on a display is enough: x = -100 with width 800 reaches 700 and is restored.
      // With no corner on a display, the window stays where it is and no error is reported.
      if (on_display(left, top) || on_display(right, top) || on_display(left, bottom) || on_display(right, bottom)) {
        const Position target =
            saved->maximized ? Position{saved->prev_x, saved->prev_y} : Position{saved->x, saved->y};
        restored_at = target;
        result = window.set_position(target);
      }
    }
  }
  if (result && (flags & flag_size) != 0) {
    const Size wanted{saved->width, saved->height};
    Size size = wanted;
    if (displays && !displays->empty()) {
      // A window that was not placed above is fitted to the display it is on now, and is shrunk
      // without being moved.
      const Position origin = restored_at ? *restored_at : window.outer_position().value_or(Position{});
      const FittedPlace place = fit_saved(window, *displays, origin, wanted, restored_at.has_value());
      size = place.size;
      if (place.position && *place.position != origin) {
        result = window.set_position(*place.position);
      }
    }
    if (result) {
      result = window.set_inner_size(size);
    }
    // What the window shows: the window system may have kept it at its minimum.
    note_fitted(window, window.inner_size().value_or(size), wanted);
  }
  if (result && (flags & flag_maximized) != 0 && saved->maximized) {
    result = window.maximize();
  }
  std::lock_guard lock(m_mutex);
  m_restoring.erase(window.id());
  return result;
}

Status WindowState::save(App&) {
  std::vector<Window> live;
  {
    // record_current takes this lock and calls the window, so the list is copied here and walked
    // unlocked.
    std::lock_guard lock(m_mutex);
    for (const auto& [id, window] : m_watched) {
      live.push_back(window);
    }
  }
  for (const auto& window : live) {
    if (window.exists()) {
      record_current(window);
    }
  }
  std::string text;
  {
    std::lock_guard lock(m_mutex);
    // m_records has a transparent comparator and so is a different type from the map the
    // serializer takes, hence the copy.
    text = serialize_window_state(std::map<std::string, WindowStateRecord>(m_records.begin(), m_records.end()));
  }
  if (m_file.empty()) {
    return {};  // no configuration folder: the records stay in memory
  }
  std::error_code ec;
  std::filesystem::create_directories(m_file.parent_path(), ec);
  // Write beside the file and rename, so a failed write never leaves half a file.
  const auto temporary = m_file.string() + ".tmp";
  {
    // The block closes the stream before the rename, and the flush brings out write errors while
    // the old file is still in place.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !(out << text) || !out.flush()) {
      std::filesystem::remove(temporary, ec);
      return std::unexpected("cannot write " + m_file.string());
    }
  }
  std::filesystem::rename(temporary, m_file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return std::unexpected("cannot write " + m_file.string());
  }
  return {};
}

void WindowState::on_exit(App& app) { (void)save(app); }

std::span<const Operation> WindowState::table() {
  constexpr std::string_view permission = "window-state:default";
  static const Operation table[] = {
      operation("window_state.filename", permission, [](const PageCall& c) { c.responder().resolve(file_name); }),
      operation(
          "window_state.restore_state", permission,
          [](const PageCall& c, const std::string& label, std::uint64_t flags) {
            auto* service = c.app.service<WindowState>();
            auto window = c.app.get_window(label);
            if (service == nullptr || !window) {
              c.reject("window not found");
              return;
            }
            // Flags add up: 5 is size (1) plus maximized (4) and leaves the position alone.
            auto restored = service->restore(*window, static_cast<std::uint32_t>(flags));
            restored ? c.responder().resolve(nullptr) : c.reject(restored.error());
          },
          arguments::string("label"), arguments::unsigned_integer("flags")),
      operation("window_state.save_window_state", permission,
                [](const PageCall& c) {
                  auto* service = c.app.service<WindowState>();
                  auto saved = service != nullptr ? service->save(c.app) : Status{};
                  saved ? c.responder().resolve(nullptr) : c.reject(saved.error());
                }),
  };
  return table;
}

}  // namespace shellkit::services
