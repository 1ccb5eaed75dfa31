#pragma once
// The page bridge: what a page's message must be, and pass, before anything
// native runs for it, and the answer that goes back.
//
// Every message names the document that sent it (backend.h, PageDocument).
// The document gate keeps, per window, which top-frame document is the
// committed one and whether a load of another is under way; a message from
// any other document, or sent while the frame is between documents, is
// refused like a page outside the access rules. The access check itself
// stays the pure check_access (access.h), judged on the sending document's
// own URL.
//
// Threading: the gate's methods run on the UI thread (they are called from
// backend callbacks); a Responder may be used from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shellkit/access/access.h"
#include "shellkit/access/capability.h"
#include "shellkit/navigation/page_load.h"
#include "shellkit/support/window_id.h"

namespace shellkit {

// Where the envelopes for a window's page go (the application).
class PageOutbox {
 public:
  virtual ~PageOutbox() = default;
  // Any thread; the envelope reaches the window's page on the UI thread.
  virtual void send_to_page(WindowId window, nlohmann::ordered_json envelope) = 0;
  // The same for an envelope already written as JSON text.
  virtual void send_text_to_page(WindowId window, std::string envelope_text) = 0;
};

// The answer to one page call. Any thread; the reply reaches the page on the
// UI thread. Copies share it; the first resolve or reject
// answers, later ones do nothing. Every admitted call is answered exactly
// once: when the last copy goes without an answer (a body that dropped it),
// the call is rejected with `unanswered_error`.
class Responder {
 public:
  Responder() = default;
  Responder(std::weak_ptr<PageOutbox> outbox, WindowId window, std::uint64_t call_id);
  // Objects keep the member order in which they were built (ordered_json).
  void resolve(nlohmann::ordered_json value) const;
  void reject(std::string error) const;
  // Resolves with a value already written as JSON text, for values too
  // large to build as JSON first (a picture's bytes); the text must be JSON.
  void resolve_text(std::string value_text) const;
  bool settled() const;

  static constexpr std::string_view unanswered_error = "command ended without an answer";

 private:
  struct State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();
    std::weak_ptr<PageOutbox> outbox;
    WindowId window = 0;
    std::uint64_t call_id = 0;
    std::atomic<bool> settled{false};
  };
  static void send(const State& state, nlohmann::ordered_json envelope);
  static void send_text(const State& state, std::string envelope_text);
  std::shared_ptr<State> m_state;
};

// An operation's argument that the access check judges against the
// capability's open scope (the operation's row names it, operation.h).
// `canonical` gives the text the check judges, and the operation then reads
// in place of the page's own, or nullopt when the page's text is not one the
// scope could hold: the call is then refused as outside the scope, once the
// rest of the check has passed, so that a page without the grant learns
// nothing more.
struct ScopeArgument {
  std::string_view key;
  std::optional<std::string> (*canonical)(std::string_view text);
};

// The scope argument of the named operation; nullptr when it has none.
using ScopeArgumentOf = std::function<const ScopeArgument*(std::string_view operation)>;

// A page's call that passed the access check, with its answer.
struct AdmittedCall {
  std::string command;
  nlohmann::json args;  // always a JSON object
  Responder responder;
};

class DocumentGate {
 public:
  DocumentGate(const Capability& capability, ScopeArgumentOf scope_argument_of)
      : m_capability(capability), m_scope_argument_of(std::move(scope_argument_of)) {}

  // The top frame's load phases and the announcements of new documents.
  void load_phase(WindowId window, PageLoadPhase phase);
  void document_ready(WindowId window, const PageDocument& document);
  // The window's engine process ended: no document runs in it until the
  // next one starts and announces itself.
  void process_gone(WindowId window);
  void window_gone(WindowId window);

  DocumentStanding standing(WindowId window, const PageDocument& sender) const;
  // How many windows the gate follows.
  std::size_t frame_count() const;

  // Reads one envelope and puts its call to the access check. Returns the
  // admitted call; a malformed envelope is dropped, and a refused or invalid
  // call is rejected on its responder (both give nullopt).
  std::optional<AdmittedCall> admit(const std::weak_ptr<PageOutbox>& outbox, WindowId window,
                                    std::string_view window_label, const PageDocument& sender,
                                    std::string_view message) const;

 private:
  struct Frame {
    std::optional<std::string> document;  // the committed document's id, once its bridge announced it
    bool load_under_way = false;
  };

  const Capability& m_capability;
  ScopeArgumentOf m_scope_argument_of;
  mutable std::mutex m_mutex;
  std::map<WindowId, Frame> m_frames;
};

}  // namespace shellkit
