// The page's path operations.

#include <filesystem>

#include "shellkit/app/app.h"
#include "shellkit/operations/groups.h"
#include "shellkit/operations/posix_path.h"
#include "shellkit/operations/reply.h"

namespace shellkit::operations {

namespace {

constexpr std::string_view permission = "path:default";

// Turns a function of one path into an operation. The handler keeps its own copy of fn, and
// whatever fn returns, a string or a bool here, becomes the answer. There is no reject branch, so
// it suits only functions that report no error.
template <typename Fn>
Operation of_path(std::string_view name, Fn fn) {
  return operation(
      name, permission, [fn](const PageCall& c, const std::string& p) { c.responder().resolve(fn(p)); },
      arguments::string("path"));
}

}  // namespace

// The table is a function-local static, built on the first call, so the returned span stays valid
// after the function returns.
std::span<const Operation> path_operations() {
  static const Operation table[] = {
      operation(
          "path.basename", permission,
          [](const PageCall& c, const std::string& p, const std::string& ext) {
            c.responder().resolve(path::basename(p, ext));
          },
          arguments::string("path"), arguments::string_or("ext", "")),
      of_path("path.dirname", [](const std::string& p) { return path::dirname(p); }),
      of_path("path.extname", [](const std::string& p) { return path::extname(p); }),
      of_path("path.is_absolute", [](const std::string& p) { return path::is_absolute(p); }),
      operation(
          "path.join", permission,
          [](const PageCall& c, const std::vector<std::string>& parts) { c.responder().resolve(path::join(parts)); },
          arguments::strings("paths")),
      of_path("path.normalize", [](const std::string& p) { return path::normalize(p); }),
      operation(
          "path.resolve", permission,
          [](const PageCall& c, const std::vector<std::string>& parts) {
            std::error_code ec;
            // The error_code overload reports a failure, such as a deleted working directory,
            // through ec instead of throwing; relative parts are then resolved against "/".
            const auto cwd = std::filesystem::current_path(ec);
            c.responder().resolve(path::resolve(parts, ec ? "/" : cwd.string()));
          },
          arguments::strings("paths")),
      operation(
          "path.resolve_directory", permission,
          [](const PageCall& c, const std::string& directory, const std::string& sub) {
            auto folder = path::known_folder(directory, c.app.settings().identifier, path::process_environment());
            if (!folder) {
              c.reject(folder.error());
            } else if (sub.empty()) {
              c.responder().resolve(*folder);
            } else {
              // With the folder "/home/u/.config", a sub of "a/../b" gives "/home/u/.config/b".
              // Parts are read from the last one back, so an absolute sub stands alone and the
              // folder drops out. The "/" counts only if neither part is absolute.
              c.responder().resolve(path::resolve(std::vector<std::string>{*folder, sub}, "/"));
            }
          },
          arguments::string("directory"), arguments::string_or("path", "")),
  };
  return table;
}

}  // namespace shellkit::operations
