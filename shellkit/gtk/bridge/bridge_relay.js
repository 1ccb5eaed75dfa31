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
//
// Every message names the document it comes from: its address at the time
// of sending, read here (the page's own scripts cannot change what this
// world sees), and an identifier drawn when the document starts, which the
// relay announces first. Native code judges each message on that document,
// not on the web view's address, which moves ahead while a new load is on
// its way and the old document still runs.
(() => {
  'use strict';

  const handler = window.webkit.messageHandlers.shellkit;
  let line = null;

  const words = crypto.getRandomValues(new Uint32Array(4));
  const documentId = Array.from(words, (word) => word.toString(16).padStart(8, '0')).join('');
  const post = (fields) => {
    handler.postMessage(JSON.stringify({ document: { url: location.href, id: documentId }, ...fields }));
  };
  post({ hello: true });

  const accept = (event) => {
    if (line !== null || !(event instanceof FocusEvent) || !(event.relatedTarget instanceof Element) ||
        event.relatedTarget.isConnected) {
      return;
    }
    document.removeEventListener('shellkit-bridge-connect', accept, true);
    event.stopImmediatePropagation();
    event.preventDefault();  // tells the page API the line was taken
    line = event.relatedTarget;
    // Page to native: envelope text only.
    line.addEventListener('shellkit-bridge-request', (message) => {
      if (message instanceof CustomEvent && typeof message.detail === 'string') {
        post({ envelope: message.detail });
      }
    });
  };
  document.addEventListener('shellkit-bridge-connect', accept, true);
  // If the page API ran first, it waits for this to hand its line over.
  document.dispatchEvent(new Event('shellkit-bridge-relay'));

  // Native to page: native code calls this, in this world, with one envelope.
  Object.defineProperty(window, '__shellkitBridgeDeliver', {
    value: (text) => {
      if (line !== null && typeof text === 'string') {
        line.dispatchEvent(new CustomEvent('shellkit-bridge-envelope', { detail: text }));
      }
    },
  });
})();
