// The bridge relay. Runs in the bridge's own script world, in the top frame
// only, at the start of every document.
//
// Only this world can reach the native message handler: in the page's world,
// and in every sub-frame, `window.webkit.messageHandlers` has no bridge entry.
// The page API hands this relay its private line (an element in no document)
// during document start; envelopes then travel as events on that line. The
// engine runs the document-start scripts of all worlds together, before any
// script of the document, but in no fixed order of worlds; so whichever of
// the two runs second completes the hand-over, and the relay accepts exactly
// one line per document: nothing that runs later can take the bridge over.
(() => {
  'use strict';

  const handler = window.webkit.messageHandlers.kestrune;
  let line = null;

  const accept = (event) => {
    if (line !== null || !(event instanceof FocusEvent) || !(event.relatedTarget instanceof Element) ||
        event.relatedTarget.isConnected) {
      return;
    }
    document.removeEventListener('kestrune-bridge-connect', accept, true);
    event.stopImmediatePropagation();
    event.preventDefault();  // tells the page API the line was taken
    line = event.relatedTarget;
    // Page to native: envelope text only.
    line.addEventListener('kestrune-bridge-request', (message) => {
      if (message instanceof CustomEvent && typeof message.detail === 'string') {
        handler.postMessage(message.detail);
      }
    });
  };
  document.addEventListener('kestrune-bridge-connect', accept, true);
  // If the page API ran first, it waits for this to hand its line over.
  document.dispatchEvent(new Event('kestrune-bridge-relay'));

  // Native to page: native code calls this, in this world, with one envelope.
  Object.defineProperty(window, '__kestruneBridgeDeliver', {
    value: (text) => {
      if (line !== null && typeof text === 'string') {
        line.dispatchEvent(new CustomEvent('kestrune-bridge-envelope', { detail: text }));
      }
    },
  });
})();
