#include "shellkit/navigation/top_frame_loads.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shellkit {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lowered;
}

}  // namespace

NavigationCheckpoint navigation_checkpoint(std::string_view uri) {
  const std::string lowered = lower_ascii(uri);
  if (lowered == "about:blank" || lowered == "about:srcdoc") {
    return NavigationCheckpoint::not_asked;
  }
  const auto colon = lowered.find(':');
  if (colon == std::string::npos) {
    return NavigationCheckpoint::before_request;
  }
  const std::string_view scheme = std::string_view(lowered).substr(0, colon);
  static constexpr std::array<std::string_view, 5> web = {"http", "https", "data", "blob", "about"};
  if (std::ranges::find(web, scheme) != web.end()) {
    return NavigationCheckpoint::at_load;
  }
  return NavigationCheckpoint::before_request;
}

NavigationVerdict TopFrameLoads::ask(const std::string& uri) {
  m_hook_asked_for = uri;
  m_hook_verdict = m_ask ? m_ask(uri) : NavigationVerdict::allow;
  return m_hook_verdict;
}

NavigationVerdict TopFrameLoads::decide(const std::string& uri) {
  if (navigation_checkpoint(uri) == NavigationCheckpoint::not_asked) {
    return NavigationVerdict::allow;
  }
  if (m_hook_asked_for == uri) {
    return m_hook_verdict;
  }
  return ask(uri);
}

NavigationVerdict TopFrameLoads::navigation_action(const std::string& uri) {
  if (navigation_checkpoint(uri) != NavigationCheckpoint::before_request) {
    // Decided when the top frame's load starts and at each redirect (or
    // never: a sub-frame's web navigation is the page's business).
    return NavigationVerdict::allow;
  }
  if (ask(uri) == NavigationVerdict::allow) {
    return NavigationVerdict::allow;
  }
  m_hook_asked_for.reset();
  return NavigationVerdict::cancel;
}

void TopFrameLoads::load_started() {
  m_committed = false;
  m_load_under_way = true;
  m_load_refused = false;
}

bool TopFrameLoads::request_seen(const std::string& uri) {
  if (!m_load_under_way) {
    return false;
  }
  const bool hook_allows = decide(uri) == NavigationVerdict::allow;
  const bool rule_allows = !m_rule || m_rule(uri);
  if (!hook_allows || !rule_allows) {
    m_load_refused = true;
  }
  // What the guard held back needs no stop, which would also end the loads
  // of the document that is shown.
  return !hook_allows && rule_allows;
}

NavigationVerdict TopFrameLoads::response(const std::string& uri) {
  // Decided as its request left, unless the guard saw no request (data:,
  // blob:); the rule is checked once more on what actually answered.
  if (decide(uri) == NavigationVerdict::allow && (!m_rule || m_rule(uri))) {
    return NavigationVerdict::allow;
  }
  m_load_refused = true;
  return NavigationVerdict::cancel;
}

void TopFrameLoads::committed(const std::string& uri) {
  m_committed = true;
  m_load_under_way = false;
  m_document_uri = uri;
  m_hook_asked_for.reset();
}

bool TopFrameLoads::finished() {
  if (!m_committed) {
    return false;
  }
  m_committed = false;
  return true;
}

std::optional<PageLoadPhase> TopFrameLoads::failed(bool refused_address, bool policy_error) {
  if (m_committed) {
    return std::nullopt;
  }
  const bool given_up = m_load_refused || refused_address || policy_error;
  m_load_under_way = false;
  m_load_refused = false;
  m_hook_asked_for.reset();
  return given_up ? PageLoadPhase::abandoned : PageLoadPhase::failed;
}

void TopFrameLoads::process_gone() {
  m_committed = false;
  m_load_under_way = false;
  m_load_refused = false;
  m_hook_asked_for.reset();
  m_document_uri.clear();
}

}  // namespace shellkit
