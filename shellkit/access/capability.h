#pragma once
// The access rules: which windows, which page origins, which operations.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace shellkit {

// A remote context: an origin written as a URL pattern. A bare origin stands
// for its scheme, host and port exactly, with path, query and fragment free.
struct RemoteContext {
  std::string scheme;
  std::string hostname;
  std::string port;  // "" = the scheme's default port
};

// A permission as a capability file names it, and the operations it grants.
struct Permission {
  std::string identifier;
  std::vector<std::string_view> operations;
};

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;  // label globs
  bool local = false;                // the application's own local pages
  // The scheme of those pages' origin: the application's settings give it
  // (Settings::local_scheme, copied by access_rules), never the capability file.
  std::string local_scheme;
  std::vector<RemoteContext> remote;
  std::unordered_set<std::string, StringHash, std::equal_to<>> granted;  // operation identifiers
  std::vector<std::string> open_scope;                                   // URL globs for the system-open operation
};

// Reads a capability file that may name the permissions given (the first
// of an identifier counts). Unknown permissions, a remote URL that is not a
// bare origin, or a missing field make it malformed; the error names what is
// wrong.
std::expected<Capability, std::string> read_capability(std::string_view json_text,
                                                       std::span<const Permission> permissions);

}  // namespace shellkit
