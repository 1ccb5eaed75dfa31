// The page API of the desktop shell: one frozen global, named by the
// application (the framework fills the name in before the script is added).
// Runs in the page's world, in the top frame only, at the start of every
// document, after the bridge relay and before any script of the document.
//
//   invoke(name, args)            -> Promise: the JSON result, or rejects with the error text
//   emit(event, payload)          -> Promise: to every window and native listener
//   emitTo(label, event, payload) -> Promise: to the window with that label
//   listen(event, handler)        -> Promise of an unlisten function;
//                                    handler({ event, payload }) per event
//
// Envelopes travel, in both directions, as events on a private line shared
// with the relay: an element that is never in any document, which only this
// script and the relay hold. No other script of the page, and no frame, can
// listen on it or dispatch to it, so none can read or forge replies and
// events. Dispatch on it is synchronous: an envelope costs no task hop.
(() => {
  'use strict';

  // Taken before any page script runs, so later changes to these globals
  // cannot redirect the bridge.
  const { defineProperty, freeze, create, keys, getOwnPropertyDescriptor } = Object;
  const { apply } = Reflect;
  const { parse, stringify } = JSON;
  const PromiseCtor = Promise;
  const promiseThen = Promise.prototype.then;
  const CustomEventCtor = CustomEvent;
  const detailOf = getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const schedule = setTimeout;
  const line = document.createElement('span');

  const then = (promise, onFulfilled, onRejected) => apply(promiseThen, promise, [onFulfilled, onRejected]);
  const post = (text) => apply(dispatch, line, [new CustomEventCtor('shellkit-bridge-request', { detail: text })]);

  // Hand the line to the relay, which cancels the event to say it took it.
  // The relay (the backend's, such as gtk/bridge/bridge_relay.js) may run
  // after this script; then it announces itself and the hand-over happens
  // then, still before any script of the document. Messages sent meanwhile
  // wait; if no relay has come by the first task of the document, there is
  // none.
  let state = 'waiting'; // 'waiting' | 'connected' | 'unavailable'
  let waiting = [];
  const connect = () => {
    const taken = !document.dispatchEvent(
      new FocusEvent('shellkit-bridge-connect', { relatedTarget: line, cancelable: true }));
    if (taken) {
      state = 'connected';
      document.removeEventListener('shellkit-bridge-relay', connect, true);
      for (const text of waiting) {
        post(text);
      }
      waiting = [];
    }
    return taken;
  };

  let nextId = 0;
  const pending = create(null);   // id -> { resolve, reject }
  const listeners = create(null); // event -> { handlers: [], registration: Promise<listener id> }

  const send = (envelope) => {
    const text = stringify(envelope);
    if (state === 'connected') {
      post(text);
    } else {
      waiting.push(text);
    }
  };

  const invoke = (cmd, args) =>
    new PromiseCtor((resolve, reject) => {
      if (state === 'unavailable') {
        reject('bridge_unavailable');
        return;
      }
      nextId += 1;
      const id = nextId;
      pending[id] = { resolve, reject };
      try {
        send({ kind: 'invoke', id, cmd, args: args === undefined ? {} : args });
      } catch (error) {
        delete pending[id];
        reject(String(error));
      }
    });

  const rejected = (error) => new PromiseCtor((resolve, reject) => reject(error));

  // Event payloads travel as JSON text, so native listeners get exactly what the page sent.
  const payloadText = (payload) => {
    const text = stringify(payload);
    return text === undefined ? 'null' : text;
  };

  const emit = (event, payload) => {
    try {
      return invoke('event.emit', { event, payload: payloadText(payload) });
    } catch (error) {
      return rejected(String(error));
    }
  };

  const emitTo = (label, event, payload) => {
    try {
      return invoke('event.emit_to', { target: label, event, payload: payloadText(payload) });
    } catch (error) {
      return rejected(String(error));
    }
  };

  // One native registration per event name, shared by every handler of the page.
  const listen = (event, handler) => {
    if (typeof handler !== 'function') {
      return rejected('handler is not a function');
    }
    const name = String(event);
    let entry = listeners[name];
    if (entry === undefined) {
      entry = { handlers: [], registration: invoke('event.listen', { event: name }) };
      listeners[name] = entry;
      const registered = entry;
      then(registered.registration, undefined, () => {
        if (listeners[name] === registered) {
          delete listeners[name];
        }
      });
    }
    const token = { handler };
    entry.handlers.push(token);
    const owner = entry;
    let active = true;
    const unlisten = () => {
      if (!active) {
        return;
      }
      active = false;
      const index = owner.handlers.indexOf(token);
      if (index >= 0) {
        owner.handlers.splice(index, 1);
      }
      if (owner.handlers.length === 0 && listeners[name] === owner) {
        delete listeners[name];
        then(owner.registration, (id) => invoke('event.unlisten', { event: name, id }), () => {});
      }
    };
    return new PromiseCtor((resolve, reject) => {
      then(owner.registration, () => resolve(unlisten), (error) => {
        unlisten();
        reject(error);
      });
    });
  };

  const deliverEvent = (name, payload) => {
    const entry = listeners[name];
    if (entry === undefined) {
      return;
    }
    for (const token of entry.handlers.slice()) {
      try {
        token.handler({ event: name, payload });
      } catch (error) {
        // A failing handler must not keep the others from their event;
        // the error still reaches the console.
        schedule(() => {
          throw error;
        });
      }
    }
  };

  // Native to page: the relay dispatches each envelope on the line.
  line.addEventListener('shellkit-bridge-envelope', (message) => {
    let envelope;
    try {
      envelope = parse(apply(detailOf, message, []));
    } catch {
      return;
    }
    if (envelope === null || typeof envelope !== 'object') {
      return;
    }
    if (envelope.kind === 'reply') {
      const call = pending[envelope.id];
      if (call === undefined) {
        return;
      }
      delete pending[envelope.id];
      if (envelope.ok === true) {
        call.resolve(envelope.value);
      } else {
        call.reject(envelope.error);
      }
    } else if (envelope.kind === 'event') {
      deliverEvent(envelope.event, envelope.payload);
    }
  });

  if (!connect()) {
    document.addEventListener('shellkit-bridge-relay', connect, true);
    schedule(() => {
      if (state !== 'waiting') {
        return;
      }
      state = 'unavailable';
      document.removeEventListener('shellkit-bridge-relay', connect, true);
      waiting = [];
      for (const id of keys(pending)) {
        pending[id].reject('bridge_unavailable');
        delete pending[id];
      }
    }, 0);
  }

  defineProperty(window, '@PAGE_API@', {
    value: freeze({ invoke, emit, emitTo, listen }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
