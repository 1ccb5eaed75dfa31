/*
 * Decides whether a page's message may become a native call, and carries the answer back. Load
 * phases and document announcements update one Frame per window; admit reads it through standing
 * while it checks the message's size, depth, form, scope argument and access, in that order. An
 * admitted call leaves with a Responder, whose copies share one State, so the page gets a single
 * reply however many copies exist. The frames are guarded by the gate's mutex, while the answer
 * relies on an atomic flag.
 */
#include "shellkit/bridge/bridge.h"

#include "shellkit/bridge/arguments.h"
#include "shellkit/bridge/bridge_protocol.h"
#include "shellkit/support/json_strict.h"

namespace shellkit {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Responder

Responder::Responder(std::weak_ptr<PageOutbox> outbox, WindowId window, std::uint64_t call_id)
    : m_state(std::make_shared<State>()) {
  // Held weakly, so a call still waiting for its answer does not keep the outbox alive.
  m_state->outbox = std::move(outbox);
  m_state->window = window;
  m_state->call_id = call_id;
}

void Responder::resolve(nlohmann::ordered_json value) const {
  // The exchange picks one winner among threads that answer at once, and it comes before the send
  // so that the destructor later finds the call settled. A default-constructed Responder has no
  // state and ignores the answer.
  if (!m_state || m_state->settled.exchange(true)) {
    return;
  }
  send(*m_state,
       nlohmann::ordered_json{
           {"kind", bridge::kind_reply}, {"id", m_state->call_id}, {"ok", true}, {"value", std::move(value)}});
}

void Responder::reject(std::string error) const {
  if (!m_state || m_state->settled.exchange(true)) {
    return;
  }
  send(*m_state,
       nlohmann::ordered_json{
           {"kind", bridge::kind_reply}, {"id", m_state->call_id}, {"ok", false}, {"error", std::move(error)}});
}

void Responder::resolve_text(std::string value_text) const {
  if (!m_state || m_state->settled.exchange(true)) {
    return;
  }
  // The envelope resolve writes, with the value's text in its place.
  std::string envelope = R"({"kind":")" + std::string(bridge::kind_reply) + R"(","id":)" +
                         std::to_string(m_state->call_id) + R"(,"ok":true,"value":)";
  // Makes room for the value and the closing brace together, so a large text is not moved again by
  // the last append. For call 7 and the text [1,2] the result is
  // {"kind":"reply","id":7,"ok":true,"value":[1,2]}.
  envelope.reserve(envelope.size() + value_text.size() + 1);
  envelope += value_text;
  envelope += '}';
  send_text(*m_state, std::move(envelope));
}

bool Responder::settled() const { return m_state && m_state->settled.load(); }

Responder::State::~State() {
  // Runs when the last copy of the Responder goes. An answered call has the flag set and needs
  // nothing more.
  if (settled.exchange(true)) {
    return;
  }
  // A destructor is noexcept by default, so an exception that left it while the reply is built or
  // sent would end the program.
  try {
    send(*this, nlohmann::ordered_json{
                    {"kind", bridge::kind_reply}, {"id", call_id}, {"ok", false}, {"error", unanswered_error}});
  } catch (...) {
    // The page cannot be told; its call stays open as its document goes.
  }
}

void Responder::send(const State& state, nlohmann::ordered_json envelope) {
  // The lock keeps the outbox alive during the send. Once the outbox is gone the reply is dropped,
  // though the call still counts as settled.
  if (auto outbox = state.outbox.lock()) {
    outbox->send_to_page(state.window, std::move(envelope));
  }
}

void Responder::send_text(const State& state, std::string envelope_text) {
  if (auto outbox = state.outbox.lock()) {
    outbox->send_text_to_page(state.window, std::move(envelope_text));
  }
}

// ---------------------------------------------------------------------------
// DocumentGate

void DocumentGate::load_phase(WindowId window, PageLoadPhase phase) {
  std::lock_guard lock(m_mutex);
  // Creates the frame on the window's first phase.
  Frame& frame = m_frames[window];
  switch (phase) {
    // The document's id is kept here and standing refuses it only while the flag is set. If the
    // load is then abandoned or fails, the old document is current again without a new
    // announcement.
    case PageLoadPhase::requested: frame.load_under_way = true; break;
    case PageLoadPhase::started:
      // A new document: until its bridge announces itself, no document is current.
      frame.document.reset();
      frame.load_under_way = false;
      break;
    case PageLoadPhase::abandoned:
    case PageLoadPhase::failed: frame.load_under_way = false; break;
    case PageLoadPhase::finished: break;
  }
}

void DocumentGate::document_ready(WindowId window, const PageDocument& document) {
  std::lock_guard lock(m_mutex);
  Frame& frame = m_frames[window];
  // The first announcement after a document started names it; any later one
  // comes from a document that already ran, and changes nothing.
  if (!frame.document && !document.id.empty()) {
    // An empty id is never stored, so a sender with an empty id cannot match in standing.
    frame.document = document.id;
  }
}

void DocumentGate::process_gone(WindowId window) {
  std::lock_guard lock(m_mutex);
  Frame& frame = m_frames[window];
  frame.document.reset();
  frame.load_under_way = false;
}

void DocumentGate::window_gone(WindowId window) {
  std::lock_guard lock(m_mutex);
  m_frames.erase(window);
}

std::size_t DocumentGate::frame_count() const {
  std::lock_guard lock(m_mutex);
  return m_frames.size();
}

DocumentStanding DocumentGate::standing(WindowId window, const PageDocument& sender) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_frames.find(window);
  // A window without a frame and a frame without a document count as superseded. Both tests must
  // stay ahead of the comparison, which dereferences them.
  if (it == m_frames.end() || it->second.load_under_way || !it->second.document || *it->second.document != sender.id) {
    return DocumentStanding::superseded;
  }
  return DocumentStanding::current;
}

namespace {

// The call id of an envelope, read without building anything: the reader
// stops at the envelope's own "id" (the page API writes it second, after
// "kind"), and skips whatever comes before it.
class IdReader : public nlohmann::json_sax<json> {
 public:
  std::optional<std::uint64_t> id;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t v) override {
    // Depth 1 is the envelope itself. In {"args":{"id":9},"id":4} the 9 is met at depth 2 and
    // skipped, and 4 is taken.
    if (m_depth == 1 && m_key_is_id) {
      id = v;
      return false;  // found: stop reading
    }
    return value();
  }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& name) override {
    // Set anew at each key, so a nested key clears it and the next key of the envelope decides
    // again.
    m_key_is_id = m_depth == 1 && name == "id";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    // Any other value of the envelope's "id" means it has none to answer.
    return !(m_depth == 1 && m_key_is_id);
  }
  bool open() {
    // An object or array as the envelope's id ends the reading with no id found.
    if (m_depth == 1 && m_key_is_id) {
      return false;
    }
    ++m_depth;
    return true;
  }
  bool close() {
    --m_depth;
    return true;
  }
  std::size_t m_depth = 0;
  bool m_key_is_id = false;
};

// The call id of a message too long to parse; nullopt when it names none.
std::optional<std::uint64_t> oversized_message_id(std::string_view message) {
  IdReader reader;
  (void)json::sax_parse(message, &reader);
  // The parse result is ignored because finding the id also stops the reader with false; only this
  // field tells the outcomes apart.
  return reader.id;
}

}  // namespace

std::optional<AdmittedCall> DocumentGate::admit(const std::weak_ptr<PageOutbox>& outbox, WindowId window,
                                                std::string_view window_label, const PageDocument& sender,
                                                std::string_view message) const {
  // Too long to parse: answered, when it names its call, and nothing more.
  if (message.size() > bridge::max_message_bytes) {
    // A message of exactly 4194304 bytes is still parsed; one byte more ends here.
    if (const auto id = oversized_message_id(message)) {
      Responder(outbox, window, *id).reject(std::string(bridge::oversized_error));
    }
    return std::nullopt;
  }
  bool too_deep = false;
  json envelope = parse_json_bounded(message, bridge::max_message_depth, &too_deep);
  if (too_deep) {
    // The id is read from the message text again, not from the envelope.
    if (const auto id = oversized_message_id(message)) {
      Responder(outbox, window, *id).reject(std::string(bridge::too_deep_error));
    }
    return std::nullopt;
  }
  if (!envelope.is_object() || envelope.value("kind", "") != bridge::kind_invoke) {
    return std::nullopt;
  }
  const auto id_it = envelope.find("id");
  const auto cmd_it = envelope.find("cmd");
  // Without a usable id there is no call to answer, so the message is dropped in silence; one with
  // an id but no command string is dropped as well.
  if (id_it == envelope.end() || !id_it->is_number_unsigned() || cmd_it == envelope.end() || !cmd_it->is_string()) {
    return std::nullopt;
  }
  // From here on each refusal can be answered, and an early exit without one is covered by the
  // State destructor. Args start as an empty object, which is what an absent or null "args" leaves
  // in place.
  AdmittedCall call{cmd_it->get<std::string>(), json::object(), Responder(outbox, window, id_it->get<std::uint64_t>())};
  if (const auto args_it = envelope.find("args"); args_it != envelope.end() && !args_it->is_null()) {
    if (!args_it->is_object()) {
      call.responder.reject(arguments::not_an_object(*args_it, call.command));
      return std::nullopt;
    }
    call.args = std::move(*args_it);  // the envelope goes: its arguments are not copied
  }

  // Judged on the sending document's own address and standing.
  const auto page_url = url::Url::parse(sender.url);
  // The page address is null when the sender's URL does not parse. The request points at page_url
  // and is built from call.command, so both must outlive the checks below.
  AccessRequest request{call.command, window_label, page_url ? &*page_url : nullptr, std::nullopt,
                        standing(window, sender)};
  // Declared outside the block because the request set inside it is checked again after the block
  // ends.
  std::string scoped;
  if (const ScopeArgument* scope = m_scope_argument_of ? m_scope_argument_of(call.command) : nullptr) {
    const auto it = call.args.find(scope->key);
    if (it == call.args.end() || !it->is_string()) {
      call.responder.reject(arguments::refusal(call.args, scope->key, call.command, "a string"));
      return std::nullopt;
    }
    const auto canonical = scope->canonical(it->get_ref<const std::string&>());
    // The judged text also replaces the page's own in call.args, so the operation acts on exactly
    // what was checked. Without a canonical form the page's text stands in, and only for the
    // refusal.
    scoped = canonical ? *canonical : it->get<std::string>();
    request.open_url = scoped;
    *it = scoped;
    if (!canonical) {
      // This path rejects either way. The access check runs first so that its own error wins, and
      // the scope message appears only when everything else passed.
      auto allowed = check_access(m_capability, request);
      call.responder.reject(allowed ? outside_open_scope(scoped) : allowed.error());
      return std::nullopt;
    }
  }
  if (auto allowed = check_access(m_capability, request); !allowed) {
    call.responder.reject(allowed.error());
    return std::nullopt;
  }
  return call;
}

}  // namespace shellkit
