// The page's path operations.

#include <filesystem>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/posix_path.h"
#include "shellkit/operations/reply.h"

namespace shellkit::operations {

namespace {

// An empty result means the refusal has already been sent, so callers return without answering
// again. JSON null counts as missing. A missing optional argument comes back as "", while a wrong
// type is refused either way.
std::optional<std::string> string_arg(const Invocation& call, std::string_view key, bool required = true) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) {
    if (required) {
      reject_arg(call, key, "a string");
    }
    return required ? std::nullopt : std::optional<std::string>("");
  }
  if (!it->is_string()) {
    reject_arg(call, key, "a string");
    return std::nullopt;
  }
  return it->get<std::string>();
}

// One element that is not a string refuses the whole call. An empty array passes: join then gives
// "." and resolve the working directory.
std::optional<std::vector<std::string>> strings_arg(const Invocation& call, std::string_view key) {
  const auto it = call.args.find(key);
  if (it == call.args.end() || !it->is_array()) {
    reject_arg(call, key, "an array of strings");
    return std::nullopt;
  }
  std::vector<std::string> out;
  for (const auto& part : *it) {
    if (!part.is_string()) {
      reject_arg(call, key, "an array of strings");
      return std::nullopt;
    }
    out.push_back(part.get<std::string>());
  }
  return out;
}

}  // namespace

// True means the command was one of these, even when it was refused; false means nothing was
// answered.
bool serve_path(App& app, const Invocation& call) {
  const std::string_view cmd = call.command;
  const Responder& r = call.responder;
  if (cmd == "path.join" || cmd == "path.resolve") {
    auto parts = strings_arg(call, "paths");
    if (!parts) {
      return true;
    }
    if (cmd == "path.join") {
      r.resolve(path::join(*parts));
    } else {
      // With the error_code form a working directory that cannot be read is reported in ec, and
      // "/" stands in for it.
      std::error_code ec;
      const auto cwd = std::filesystem::current_path(ec);
      r.resolve(path::resolve(*parts, ec ? "/" : cwd.string()));
    }
    return true;
  }
  if (cmd == "path.resolve_directory") {
    auto directory = string_arg(call, "directory");
    // Read only once directory is good, so a call with two bad arguments gets one refusal.
    auto sub = directory ? string_arg(call, "path", false) : std::nullopt;
    if (!directory || !sub) {
      return true;
    }
    auto folder = path::known_folder(*directory, app.settings().identifier, path::process_environment());
    if (!folder) {
      r.reject(folder.error());
    } else if (sub->empty()) {
      r.resolve(*folder);
    } else {
      // known_folder returns absolute paths, so resolve stops at the folder at the latest and
      // never reaches the "/" given as cwd.
      r.resolve(path::resolve(std::vector<std::string>{*folder, *sub}, "/"));
    }
    return true;
  }
  // The name is checked before "path" is read; otherwise a command that belongs elsewhere would be
  // refused for lacking that argument.
  const bool known = cmd == "path.basename" || cmd == "path.dirname" || cmd == "path.extname" ||
                     cmd == "path.is_absolute" || cmd == "path.normalize";
  if (!known) {
    return false;
  }
  auto p = string_arg(call, "path");
  if (!p) {
    return true;
  }
  if (cmd == "path.basename") {
    auto ext = string_arg(call, "ext", false);
    // No else is needed: an ext of the wrong type was refused in string_arg.
    if (ext) {
      r.resolve(path::basename(*p, *ext));
    }
  } else if (cmd == "path.dirname") {
    r.resolve(path::dirname(*p));
  } else if (cmd == "path.extname") {
    r.resolve(path::extname(*p));
  } else if (cmd == "path.is_absolute") {
    r.resolve(path::is_absolute(*p));
  } else {
    r.resolve(path::normalize(*p));
  }
  return true;
}

}  // namespace shellkit::operations
