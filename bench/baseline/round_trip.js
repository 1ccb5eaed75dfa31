// The bare baseline's bridge round trips, for comparison with the shell's
// bridge. The page posts one message; native code answers by calling
// __baselineReply with text; the first answer says how many trips to make.
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.baseline;
  let remaining = 0;
  let trips = 0;
  let started = 0;

  window.__baselineReply = (text) => {
    const message = JSON.parse(text);
    if (message.kind === 'config') {
      trips = message.roundTrips;
      remaining = trips;
      started = performance.now();
    } else {
      remaining -= 1;
    }
    if (remaining > 0) {
      handler.postMessage(JSON.stringify({ kind: 'trip', id: remaining }));
    } else {
      handler.postMessage(JSON.stringify({ kind: 'done', trips, milliseconds: performance.now() - started }));
    }
  };

  handler.postMessage(JSON.stringify({ kind: 'start' }));
})();
