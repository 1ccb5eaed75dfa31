#pragma once
// Deep links: URLs of the application's own schemes, as the desktop hands them
// over. On Linux they arrive as launch arguments: those of this process, taken
// once the application has started, and those a later launch forwards through
// the single-instance message (launched()). Each launch that carries deep links
// makes them the current list and sends it to every page as the event
// "deep-link://new-url" (payload: the list of URL strings). Pages may read the
// current list (null before the first deep link). The service acts on nothing
// else: no window is shown, focused or navigated because of a deep link.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shellkit/app/app.h"

namespace shellkit::services {

inline constexpr std::string_view deep_link_event = "deep-link://new-url";

class DeepLink final : public Service {
 public:
  struct Config {
    // This launch's arguments, program path first; nullopt: the process's own.
    std::optional<std::vector<std::string>> launch_arguments;
  };

  explicit DeepLink(Config config = {});
  std::string_view name() const override { return "deep-link"; }
  // Reads the schemes from the "deep-link" settings; none is an error.
  Status on_build(App& app) override;
  // Hands this process's own deep links over, after the set-up step.
  void on_started(const AppHandle& app) override;
  // The service's page-callable operations.
  static std::span<const Operation> table();
  std::span<const Operation> operations() const override { return table(); }

  // A launch's arguments, program path first: its deep links, if any, become
  // the current list and go to every page. Any thread.
  void launched(App& app, const std::vector<std::string>& arguments);

  const std::vector<std::string>& schemes() const { return m_schemes; }
  std::optional<std::vector<std::string>> current() const;

 private:
  Config m_config;
  std::vector<std::string> m_schemes;
  mutable std::mutex m_mutex;
  std::optional<std::vector<std::string>> m_current;
};

}  // namespace shellkit::services
