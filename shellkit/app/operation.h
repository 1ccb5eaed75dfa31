#pragma once
// A page-callable operation, declared once: its name, the permission that
// grants it, the arguments it decodes, where it runs and its handler. The
// framework's groups, its services and an application each list theirs in
// tables of rows; the access rules' permissions, the routing of a page's
// call (page_calls.h), the refusal of its arguments and the page API
// reference all come from those tables.
//
//   const Operation table[] = {
//       operation("path.basename", "path:default", basename, arguments::string("path"),
//                 arguments::string_or("ext", "")),
//       operation("report.fetch", "allow-report-fetch", fetch, arguments::unsigned_integer("id"))
//           .runs_on(Execution::async_runtime),
//   };
//
// The handler runs after the access check, where its row says (the UI
// thread unless told otherwise), with the decoded arguments in the order
// listed; the first argument that does not decode rejects the call with its
// refusal, and the handler does not run. A handler that throws rejects the
// call with the exception's text.

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "shellkit/app/window.h"
#include "shellkit/bridge/arguments.h"
#include "shellkit/bridge/bridge.h"

namespace shellkit {

class App;

// A page's call that passed the access check.
struct Invocation {
  std::string command;
  nlohmann::json args;  // always a JSON object
  Window window;        // the calling window
  Responder responder;
};

// A page's call being served: the admitted call and what serves it.
struct PageCall {
  App& app;
  Backend& backend;
  const Invocation& call;
  std::string_view document;  // the sending document's id (backend.h, PageDocument)

  const nlohmann::json& args() const { return call.args; }
  std::string_view command() const { return call.command; }
  const Responder& responder() const { return call.responder; }
  void reject(std::string error) const { call.responder.reject(std::move(error)); }
};

using OperationHandler = std::function<void(const PageCall&)>;

// Where an operation's handler runs. Off the UI thread the handler holds
// the application only while it runs, and must not touch windows or the
// backend directly (App::post brings work back to the UI thread).
enum class Execution {
  ui_thread,      // at once, as the call is routed
  async_runtime,  // a task of the application's async runtime (App::async_runtime)
  blocking_pool,  // a task of the blocking pool, for work that waits on disk or a peer (App::blocking_pool)
};

struct Operation {
  std::string_view name;
  std::string_view permission;  // as a capability file names it
  // Empty for operations that are unserved: a capability may name them, and
  // a page's call of one is refused as unknown.
  OperationHandler serve;
  Execution execution = Execution::ui_thread;
  // What the decoders of the row say of themselves, in order; an empty key
  // stands for a decoder that reads the call in its own way.
  std::vector<arguments::Description> arguments = {};
  // The argument the access check judges against the open scope, if any.
  const ScopeArgument* scope = nullptr;
  // The refusals the operation itself gives, beyond its arguments' and the
  // access check's, as the page API reference lists them.
  std::span<const std::string_view> errors = {};

  Operation runs_on(Execution where) && {
    execution = where;
    return std::move(*this);
  }
  Operation scoped_by(const ScopeArgument& argument) && {
    scope = &argument;
    return std::move(*this);
  }
  Operation refusing(std::span<const std::string_view> texts) && {
    errors = texts;
    return std::move(*this);
  }
  // For the reference: what a handler that reads the call itself takes.
  Operation reading(arguments::Description what) && {
    arguments.push_back(std::move(what));
    return std::move(*this);
  }
};

// A decoder that reads the call in its own way (a function of the Context,
// or of the arguments and the operation's name), with what it says of
// itself for the reference; an empty key is a condition of the call rather
// than one of its arguments.
template <typename Decoder>
struct Described {
  Decoder decoder;
  arguments::Description description;

  template <typename... Call>
  auto operator()(const Call&... call) const -> decltype(decoder(call...)) {
    return decoder(call...);
  }
  arguments::Description describe() const { return description; }
};

template <typename Decoder>
Described<Decoder> described(Decoder decoder, arguments::Description description) {
  return Described<Decoder>{std::move(decoder), std::move(description)};
}

namespace detail {

template <typename Context, typename Decoder>
auto decode(const Context& context, const Decoder& decoder) {
  if constexpr (std::is_invocable_v<const Decoder&, const Context&>) {
    return decoder(context);
  } else {
    return decoder(context.args(), context.command());
  }
}

// What a decoder says of itself; a decoder without describe() reads the
// call in its own way.
template <typename Decoder>
arguments::Description description_of(const Decoder& decoder) {
  if constexpr (requires { decoder.describe(); }) {
    return decoder.describe();
  } else {
    return arguments::Description{};
  }
}

template <typename Context, typename Handler, typename Decoded>
void decode_then_serve(const Context& context, const Handler& handler, Decoded&& decoded) {
  std::apply([&](auto&&... values) { handler(context, std::forward<decltype(values)>(values)...); },
             std::forward<Decoded>(decoded));
}

template <typename Context, typename Handler, typename Decoded, typename First, typename... Rest>
void decode_then_serve(const Context& context, const Handler& handler, Decoded&& decoded, const First& first,
                       const Rest&... rest) {
  auto value = decode(context, first);
  if (!value) {
    context.reject(std::move(value.error()));
    return;
  }
  decode_then_serve(context, handler, std::tuple_cat(std::forward<Decoded>(decoded), std::tuple(std::move(*value))),
                    rest...);
}

}  // namespace detail

// An operation whose handler takes the group's own Context, built from the
// PageCall (a Context has reject(), args() and command()), and the decoded
// arguments. A decoder is called with the Context, or with the arguments and
// the operation's name, and gives std::expected<T, refusal text>.
template <typename Context, typename Handler, typename... Decoders>
Operation operation_of(std::string_view name, std::string_view permission, Handler handler, Decoders... decoders) {
  std::vector<arguments::Description> described{detail::description_of(decoders)...};
  return Operation{name, permission,
                   [handler = std::move(handler), ... decoders = std::move(decoders)](const PageCall& call) {
                     const Context context(call);
                     detail::decode_then_serve(context, handler, std::tuple<>(), decoders...);
                   },
                   Execution::ui_thread, std::move(described)};
}

// An operation whose handler takes the PageCall itself.
template <typename Handler, typename... Decoders>
Operation operation(std::string_view name, std::string_view permission, Handler handler, Decoders... decoders) {
  return operation_of<PageCall>(name, permission, std::move(handler), std::move(decoders)...);
}

// Named so that a capability may grant it; never served.
inline Operation unserved(std::string_view name, std::string_view permission) {
  return Operation{name, permission, {}};
}

}  // namespace shellkit
