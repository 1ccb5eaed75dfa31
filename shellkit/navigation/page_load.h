#pragma once
// What a web engine reports of a window's top-frame loads, and what the
// framework answers to a navigation.

#include <string>

namespace shellkit {

// The top-frame document a page message came from, as the window's bridge
// saw it in that document: its own address at the time it sent the message
// (never the web view's, which moves ahead to a load still on its way) and
// the identifier the bridge drew for it when the document started.
struct PageDocument {
  std::string url;
  std::string id;
};

// The phases of a top-frame load, in the order they happen:
//   requested  the load began; the old document, if any, still runs
//   started    the new document replaced the old one (nothing of the old runs any more)
//   finished   the new document finished loading
//   abandoned  the load was given up without a new document: refused (at its
//              request, a redirect or its response), stopped, or turned into
//              a download; the old document stays
//   failed     the load ended without a new document because what it asked
//              for did not arrive (no network, no answer, a broken
//              connection); the old document stays
enum class PageLoadPhase { requested, started, finished, abandoned, failed };
enum class NavigationVerdict { allow, cancel };

}  // namespace shellkit
