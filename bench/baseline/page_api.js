// The bare baseline's page API, shaped like the shell's invoke so that one
// page can time both: window.__KESTRUNE_BASELINE_IPC.invoke(name, args)
// returns a Promise of the reply. Each call is one JSON envelope posted to the
// script message handler "baseline"; native code answers by calling
// __kestruneBaselineReply with the reply envelope as text.
(() => {
  'use strict';

  const handler = window.webkit.messageHandlers.baseline;
  const pending = new Map(); // id -> { resolve, reject }
  let nextId = 0;

  window.__kestruneBaselineReply = (text) => {
    const envelope = JSON.parse(text);
    const call = pending.get(envelope.id);
    if (call === undefined) {
      return;
    }
    pending.delete(envelope.id);
    if (envelope.ok === true) {
      call.resolve(envelope.value);
    } else {
      call.reject(envelope.error);
    }
  };

  const invoke = (cmd, args) =>
    new Promise((resolve, reject) => {
      nextId += 1;
      pending.set(nextId, { resolve, reject });
      handler.postMessage(JSON.stringify({ kind: 'invoke', id: nextId, cmd, args: args === undefined ? {} : args }));
    });

  Object.defineProperty(window, '__KESTRUNE_BASELINE_IPC', { value: Object.freeze({ invoke }) });
})();
