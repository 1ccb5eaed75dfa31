#pragma once
// Window state: remembers where tracked windows were and puts them back.
//
// The file ("<config folder>/.window-state.json") maps each label to a record
// of ten keys; it is read once while the application is built and written at
// exit (and when a page asks for a save). A file that is missing, not JSON or
// holds a record without any of the ten keys is ignored as a whole.
//
// Where the window system places windows itself (Wayland), positions are
// neither restored nor recorded: size and maximized state still are, and
// the positions in the file stay as they were, for the next X11 session.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "shellkit/app/app.h"

namespace shellkit::services {

struct WindowStateRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
  friend bool operator==(const WindowStateRecord&, const WindowStateRecord&) = default;
};

// The label -> record map of a window-state file; nullopt when the text is not
// a valid file.
std::optional<std::map<std::string, WindowStateRecord>> parse_window_state(std::string_view text);
// Pretty-printed with two spaces, keys of each record in their fixed order.
std::string serialize_window_state(const std::map<std::string, WindowStateRecord>& records);

class WindowState final : public Service {
 public:
  static constexpr char file_name[] = ".window-state.json";
  static constexpr std::uint32_t flag_size = 1;
  static constexpr std::uint32_t flag_position = 2;
  static constexpr std::uint32_t flag_maximized = 4;
  static constexpr std::uint32_t flags_size_position_maximized = 7;

  struct Config {
    std::uint32_t flags = flags_size_position_maximized;
    std::set<std::string, std::less<>> no_auto_restore;   // tracked, but restored only when asked
    std::function<bool(std::string_view label)> tracked;  // unset: every window
  };

  explicit WindowState(Config config) : m_config(std::move(config)) {}
  std::string_view name() const override { return "window-state"; }

  Status on_build(App& app) override;
  void on_window_created(const Window& window) override;
  void on_window_event(const Window& window, const WindowEvent& event) override;
  // The service's page-callable operations.
  static std::span<const Operation> table();
  std::span<const Operation> operations() const override { return table(); }
  void on_exit(App& app) override;

  // Puts the window back where its record says. With no record, or one still
  // at its initial values, records the window's current state instead. A
  // saved size larger than the work area of the display the window comes
  // back on shrinks to fit it (keeping its aspect), and the window is moved
  // inside that area; the saved size stays the one recorded.
  Status restore(const Window& window, std::uint32_t flags);
  // The window shows `shown` (inner, physical) only because `intended` did
  // not fit its display: while it keeps that size, `intended` is recorded.
  void note_fitted(const Window& window, Size shown, Size intended);
  // Records every live tracked window and writes the file.
  Status save(App& app);
  std::optional<WindowStateRecord> record(std::string_view label) const;

 private:
  bool is_tracked(std::string_view label) const;
  void record_current(const Window& window);
  // The size to record for a window showing `shown` (m_mutex held).
  Size user_size(WindowId window, Size shown) const;

  Config m_config;
  std::filesystem::path m_file;
  mutable std::mutex m_mutex;
  std::map<std::string, WindowStateRecord, std::less<>> m_records;
  std::set<WindowId> m_restoring;
  struct Fitted {
    Size shown;
    Size intended;
  };
  std::map<WindowId, Fitted> m_fitted;
  std::map<WindowId, Window> m_watched;
};

}  // namespace shellkit::services
