// The bridge relay. Runs in the bridge's own script world, in the top frame
// only, at the start of every document.
//
// Only this world can reach native code: the web engine's extension gives
// this world's global object, in the top frame alone, the native sender (a
// function that passes its string to the window); the page's world and every
// sub-frame have none.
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
//
// A message is the document's JSON, then a line break and the page's
// envelope text as it is (JSON text has no raw line breaks), so native code
// reads the envelope without unwrapping it. An envelope longer than one
// message may be never leaves this process: it is answered here with the
// refusal native code gives (the values below are set by native code).
(() => {
  'use strict';

  const send = window[SHELLKIT_SENDER];
  const maxMessageBytes = SHELLKIT_MAX_MESSAGE_BYTES;
  const oversizedError = SHELLKIT_OVERSIZED_ERROR;
  let line = null;

  const words = crypto.getRandomValues(new Uint32Array(4));
  const documentId = Array.from(words, (word) => word.toString(16).padStart(8, '0')).join('');
  const post = (fields, envelope) => {
    const header = JSON.stringify({ document: { url: location.href, id: documentId }, ...fields });
    send(envelope === undefined ? header : header + '\n' + envelope);
  };
  const answer = (envelope) => {
    line.dispatchEvent(new CustomEvent('shellkit-bridge-envelope', { detail: JSON.stringify(envelope) }));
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
      if (!(message instanceof CustomEvent) || typeof message.detail !== 'string') {
        return;
      }
      const text = message.detail;
      // More code units than the limit has bytes is more bytes too.
      if (text.length > maxMessageBytes) {
        const call = /^\{"kind":"invoke","id":(\d+),/.exec(text.slice(0, 64));
        if (call !== null) {
          answer({ kind: 'reply', id: Number(call[1]), ok: false, error: oversizedError });
        }
        return;
      }
      post({ envelope: true }, text);
    });
  };
  document.addEventListener('shellkit-bridge-connect', accept, true);
  // If the page API ran first, it waits for this to hand its line over.
  document.dispatchEvent(new Event('shellkit-bridge-relay'));

  // Native to page: native code calls this, in this world, with one envelope.
  Object.defineProperty(window, SHELLKIT_DELIVER, {
    value: (text) => {
      if (line !== null && typeof text === 'string') {
        line.dispatchEvent(new CustomEvent('shellkit-bridge-envelope', { detail: text }));
      }
    },
  });
})();
