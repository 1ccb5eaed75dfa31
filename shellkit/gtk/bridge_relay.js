// The bridge relay. Runs in the bridge's own script world, in the top frame
// only, at the start of every document.
//
// Only this world can reach the native message handler: in the page's world,
// and in every sub-frame, `window.webkit.messageHandlers` has no bridge entry.
// The page API hands this relay one end of a MessageChannel during document
// start. The engine runs the document-start scripts of all worlds together,
// before any script of the document, but in no fixed order of worlds; so
// whichever of the two runs second completes the hand-over, and the relay
// accepts exactly one port per document: nothing that runs later can take
// the channel over.
(() => {
  'use strict';

  const handler = window.webkit.messageHandlers.kestrune;
  let port = null;

  const accept = (event) => {
    if (port !== null || !(event instanceof MessageEvent) || event.ports.length !== 1) {
      return;
    }
    document.removeEventListener('kestrune-bridge-connect', accept, true);
    event.stopImmediatePropagation();
    event.preventDefault();  // tells the page API the port was taken
    port = event.ports[0];
    // Page to native: envelope text only.
    port.onmessage = (message) => {
      if (typeof message.data === 'string') {
        handler.postMessage(message.data);
      }
    };
  };
  document.addEventListener('kestrune-bridge-connect', accept, true);
  // If the page API ran first, it waits for this to hand its port over.
  document.dispatchEvent(new Event('kestrune-bridge-relay'));

  // Native to page: native code calls this, in this world, with one envelope.
  Object.defineProperty(window, '__kestruneBridgeDeliver', {
    value: (text) => {
      if (port !== null && typeof text === 'string') {
        port.postMessage(text);
      }
    },
  });
})();
