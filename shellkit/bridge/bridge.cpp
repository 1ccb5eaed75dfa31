#include "shellkit/bridge/bridge.h"

#include "shellkit/bridge/arguments.h"
#include "shellkit/bridge/bridge_protocol.h"

namespace shellkit {

using json = nlohmann::json;

// ---------------------------------------------------------------------------
// Responder

Responder::Responder(std::weak_ptr<PageOutbox> outbox, WindowId window, std::uint64_t call_id)
    : m_state(std::make_shared<State>()) {
  m_state->outbox = std::move(outbox);
  m_state->window = window;
  m_state->call_id = call_id;
}

void Responder::resolve(nlohmann::ordered_json value) const {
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

bool Responder::settled() const { return m_state && m_state->settled.load(); }

Responder::State::~State() {
  if (settled.exchange(true)) {
    return;
  }
  try {
    send(*this, nlohmann::ordered_json{
                    {"kind", bridge::kind_reply}, {"id", call_id}, {"ok", false}, {"error", unanswered_error}});
  } catch (...) {
    // The page cannot be told; its call stays open as its document goes.
  }
}

void Responder::send(const State& state, nlohmann::ordered_json envelope) {
  if (auto outbox = state.outbox.lock()) {
    outbox->send_to_page(state.window, std::move(envelope));
  }
}

// ---------------------------------------------------------------------------
// DocumentGate

void DocumentGate::load_phase(WindowId window, PageLoadPhase phase) {
  std::lock_guard lock(m_mutex);
  Frame& frame = m_frames[window];
  switch (phase) {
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
  if (it == m_frames.end() || it->second.load_under_way || !it->second.document || *it->second.document != sender.id) {
    return DocumentStanding::superseded;
  }
  return DocumentStanding::current;
}

std::optional<AdmittedCall> DocumentGate::admit(const std::weak_ptr<PageOutbox>& outbox, WindowId window,
                                                std::string_view window_label, const PageDocument& sender,
                                                std::string_view message) const {
  const json envelope = json::parse(message, nullptr, false);
  if (!envelope.is_object() || envelope.value("kind", "") != bridge::kind_invoke) {
    return std::nullopt;
  }
  const auto id_it = envelope.find("id");
  const auto cmd_it = envelope.find("cmd");
  if (id_it == envelope.end() || !id_it->is_number_unsigned() || cmd_it == envelope.end() || !cmd_it->is_string()) {
    return std::nullopt;
  }
  AdmittedCall call{cmd_it->get<std::string>(), json::object(), Responder(outbox, window, id_it->get<std::uint64_t>())};
  if (const auto args_it = envelope.find("args"); args_it != envelope.end() && !args_it->is_null()) {
    if (!args_it->is_object()) {
      call.responder.reject(arguments::not_an_object(*args_it, call.command));
      return std::nullopt;
    }
    call.args = *args_it;
  }

  // Judged on the sending document's own address and standing.
  const auto page_url = url::Url::parse(sender.url);
  AccessRequest request{call.command, window_label, page_url ? &*page_url : nullptr, std::nullopt,
                        standing(window, sender)};
  std::string open_url;
  if (call.command == open_url_operation) {
    const auto it = call.args.find("url");
    if (it == call.args.end() || !it->is_string()) {
      call.responder.reject(arguments::refusal(call.args, "url", call.command, "a string"));
      return std::nullopt;
    }
    // The scope is matched against, and the desktop handed, our own
    // serialization of the URL, never the page's raw text.
    auto parsed = url::Url::parse(it->get<std::string>());
    open_url = parsed ? parsed->href() : it->get<std::string>();
    request.open_url = open_url;
    call.args["url"] = open_url;
    if (!parsed) {
      // Still checked first, so that a page without the grant learns nothing more.
      auto allowed = check_access(m_capability, request);
      call.responder.reject(allowed ? "Not allowed to open url " + open_url : allowed.error());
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
