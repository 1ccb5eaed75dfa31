#pragma once
// Single instance: one running copy per user; a second launch hands its
// arguments and working folder to the first.

#include <functional>
#include <string>
#include <vector>

#include "shellkit/app.h"

namespace shellkit::services {

using SecondLaunchHandler =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

class SingleInstance final : public Service {
 public:
  explicit SingleInstance(SecondLaunchHandler handler) : m_handler(std::move(handler)) {}
  std::string_view name() const override { return "single-instance"; }
  const SecondLaunchHandler& handler() const { return m_handler; }

 private:
  SecondLaunchHandler m_handler;
};

}  // namespace shellkit::services
