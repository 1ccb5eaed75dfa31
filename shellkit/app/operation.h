#pragma once
// A page-callable operation, declared once: its name, the permission that
// grants it, the arguments it decodes and its handler. Each group of
// operations lists its own in one table; the access rules' permissions, the
// routing of a page's call and the refusal of its arguments all come from
// those tables.
//
//   const Operation table[] = {
//       operation("path.basename", "path:default", basename, arguments::string("path"),
//                 arguments::string_or("ext", "")),
//   };
//
// The handler runs after the access check, on the UI thread, with the
// decoded arguments in the order listed; the first argument that does not
// decode rejects the call with its refusal, and the handler does not run.

#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "shellkit/app/window.h"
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

struct Operation {
  std::string_view name;
  std::string_view permission;  // as a capability file names it
  // Empty for operations that are listed, so that a capability may name
  // them, and never served.
  OperationHandler serve;
};

namespace detail {

template <typename Context, typename Decoder>
auto decode(const Context& context, const Decoder& decoder) {
  if constexpr (std::is_invocable_v<const Decoder&, const Context&>) {
    return decoder(context);
  } else {
    return decoder(context.args(), context.command());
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
  return Operation{name, permission,
                   [handler = std::move(handler), ... decoders = std::move(decoders)](const PageCall& call) {
                     const Context context(call);
                     detail::decode_then_serve(context, handler, std::tuple<>(), decoders...);
                   }};
}

// An operation whose handler takes the PageCall itself.
template <typename Handler, typename... Decoders>
Operation operation(std::string_view name, std::string_view permission, Handler handler, Decoders... decoders) {
  return operation_of<PageCall>(name, permission, std::move(handler), std::move(decoders)...);
}

// Listed so that a capability may name it; never served.
inline Operation unserved(std::string_view name, std::string_view permission) {
  return Operation{name, permission, {}};
}

}  // namespace shellkit
