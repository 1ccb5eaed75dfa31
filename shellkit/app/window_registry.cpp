/*
 * Keeps the records of the open windows in a map from id to label, hooks and native window. Each
 * method holds the mutex for its whole body and hands out copies, so no caller keeps a reference
 * into the map after the lock is released. A window is entered in two steps: add reserves the
 * label and gives the id, then set_native attaches the backend's window to it.
 */
#include "shellkit/app/window_registry.h"

namespace shellkit {

std::expected<WindowId, std::string> WindowRegistry::add(const std::string& label, WindowHooks hooks) {
  std::lock_guard lock(m_mutex);
  // The search and the insertion happen under one lock, so two callers cannot both take the same
  // label. A refused label uses up no id.
  for (const auto& [_, record] : m_windows) {
    if (record.label == label) {
      return std::unexpected("a window with label `" + label + "` already exists");
    }
  }
  const WindowId id = m_next++;
  m_windows.emplace(id, WindowRecord{label, std::move(hooks), {}});
  return id;
}

void WindowRegistry::set_native(WindowId id, std::weak_ptr<BackendWindow> native) {
  std::lock_guard lock(m_mutex);
  // An id removed in the meantime is ignored; the record is not created anew.
  if (const auto it = m_windows.find(id); it != m_windows.end()) {
    it->second.native = std::move(native);
  }
}

void WindowRegistry::remove(WindowId id) {
  std::lock_guard lock(m_mutex);
  m_windows.erase(id);
}

// The copy is a snapshot: a later set_native or remove does not show in it.
std::optional<WindowRecord> WindowRegistry::record(WindowId id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(id);
  if (it == m_windows.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::optional<std::string> WindowRegistry::label(WindowId id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(id);
  if (it == m_windows.end()) {
    return std::nullopt;
  }
  return it->second.label;
}

std::weak_ptr<BackendWindow> WindowRegistry::native(WindowId id) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_windows.find(id);
  // An unknown id gives an empty weak pointer, which locks to null just as an expired one does.
  return it == m_windows.end() ? std::weak_ptr<BackendWindow>() : it->second.native;
}

std::optional<WindowId> WindowRegistry::find(std::string_view label) const {
  std::lock_guard lock(m_mutex);
  // Labels are unique, so the first match is the only one.
  for (const auto& [id, record] : m_windows) {
    if (record.label == label) {
      return id;
    }
  }
  return std::nullopt;
}

std::vector<std::pair<WindowId, std::string>> WindowRegistry::all() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::pair<WindowId, std::string>> windows;
  windows.reserve(m_windows.size());
  for (const auto& [id, record] : m_windows) {
    windows.emplace_back(id, record.label);
  }
  return windows;
}

// Without a label every window is addressed; with one, at most a single id comes back, and none if
// nobody bears it.
std::vector<WindowId> WindowRegistry::addressed(const std::optional<std::string>& label) const {
  std::lock_guard lock(m_mutex);
  std::vector<WindowId> ids;
  for (const auto& [id, record] : m_windows) {
    if (!label || record.label == *label) {
      ids.push_back(id);
    }
  }
  return ids;
}

}  // namespace shellkit
