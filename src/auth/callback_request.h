#pragma once
// What the sign-in listener reads from a request that reaches its port: the
// request target's query, and whether it is the callback it waits for.
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::auth {

struct CallbackQuery {
  std::optional<std::string> code;   // percent-decoded; present even when empty
  std::optional<std::string> state;  // percent-decoded; present even when empty
};

// Whether the bytes received so far hold the whole request line (an LF).
bool request_line_complete(std::string_view received);

// The request target: the second whitespace-separated token of the first line
// (up to the first LF) of the bytes read as UTF-8, each ill-formed sequence
// replaced by U+FFFD; empty when there is none. Method, path and version are
// not looked at.
std::string request_target(std::string_view request);

// The query of the request target (after its first "?") split on "&": of each
// piece with a "=", the part before the first "=" is the key (compared
// exactly, never decoded) and the rest the value. "code" and "state" are
// taken, percent-decoded; a later one replaces an earlier one; everything
// else is ignored.
CallbackQuery read_callback_query(std::string_view request);

// Both values present and the received state equal to the expected one byte
// for byte; the comparison takes the same time wherever the two differ.
bool is_valid_callback(const CallbackQuery& query, std::string_view expected_state);

}  // namespace kestrune::auth
