// The bridge relay. Runs in the bridge's own script world, in the top frame
// only, at the start of every document, before the page API script.
//
// Only this world can reach the native message handler: in the page's world,
// and in every sub-frame, `window.webkit.messageHandlers` has no bridge entry.
// The page API hands this relay one end of a MessageChannel during document
// start, before any script of the document runs; the relay accepts exactly
// one port per document, so nothing that runs later can take the channel over.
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

  // Native to page: native code calls this, in this world, with one envelope.
  Object.defineProperty(window, '__kestruneBridgeDeliver', {
    value: (text) => {
      if (port !== null && typeof text === 'string') {
        port.postMessage(text);
      }
    },
  });
})();
