#pragma once
// The top frame's loads of one window, as a web engine reports them, and
// when the window's navigation hook and the navigation rule are asked about
// them. The engine's backend feeds the events in; this class holds no engine
// type, so its decisions are tested with tables.
//
// The engine's navigation decisions do not say whether they are for the top
// frame or for a sub-frame. Loads do: a load of the web view is always the
// top frame's. So a navigation the engine answers with a load (the network
// schemes, data:, blob: and about:) is put to the hook when the top frame's
// load starts and again at each redirect; the requests themselves are held
// back, before they leave, by a guard inside the engine that applies the
// rule to the top frame's document requests. Sub-frames are left to the
// page. Every other scheme (file:, the local origin, mailto:, tel:, other
// applications' schemes) is asked before it is attempted, in whatever frame:
// no web page has business loading those in any frame. The empty documents
// about:blank and about:srcdoc are allowed without asking.
//
// UI thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shellkit/navigation/page_load.h"

namespace shellkit {

enum class NavigationCheckpoint { at_load, before_request, not_asked };

NavigationCheckpoint navigation_checkpoint(std::string_view uri);

class TopFrameLoads {
 public:
  // The window's navigation hook, and the application's navigation rule.
  using AskHook = std::function<NavigationVerdict(const std::string& uri)>;
  using RuleAllows = std::function<bool(const std::string& uri)>;

  TopFrameLoads(AskHook ask, RuleAllows rule) : m_ask(std::move(ask)), m_rule(std::move(rule)) {}

  // A navigation action of some frame: whether the engine may go on with it.
  NavigationVerdict navigation_action(const std::string& uri);
  // The top frame's load began; the old document still runs.
  void load_started();
  // The engine's guard saw a request of the top frame's load (its first or a
  // redirect), and held it back already when the rule refuses it. Returns
  // whether the load must be stopped besides: the hook refused what the rule
  // allows. A request outside a load under way is the page's own and does
  // not count.
  bool request_seen(const std::string& uri);
  // The response of the top frame's main resource: whether it may show.
  NavigationVerdict response(const std::string& uri);
  // The new document exists at uri.
  void committed(const std::string& uri);
  // The load finished: whether that is the finish of a committed document.
  bool finished();
  // The load ended without a document (refused_address: it failed on the
  // guard's address for refused requests; policy_error: the engine reports
  // a decision ended it). The phase to report; nullopt when the document
  // had committed (its end is no load's end).
  std::optional<PageLoadPhase> failed(bool refused_address, bool policy_error);
  // The engine process went, with the document and any load under way.
  void process_gone();

  const std::string& document_uri() const { return m_document_uri; }
  bool load_under_way() const { return m_load_under_way; }

 private:
  NavigationVerdict ask(const std::string& uri);
  // A top-frame load's target (its first request, each redirect): the hook
  // decides it once.
  NavigationVerdict decide(const std::string& uri);

  AskHook m_ask;
  RuleAllows m_rule;
  std::string m_document_uri;
  // The URI last put to the hook for the coming document, cleared when a
  // document commits or the load ends: a target already decided before its
  // load started is not asked about twice.
  std::optional<std::string> m_hook_asked_for;
  NavigationVerdict m_hook_verdict = NavigationVerdict::allow;
  // Whether the current load produced a document.
  bool m_committed = false;
  // Between a load's start and its document (or its end without one).
  bool m_load_under_way = false;
  // The current load was refused (its request, a redirect or its response):
  // when it ends without a document, it was given up, not failed.
  bool m_load_refused = false;
};

}  // namespace shellkit
