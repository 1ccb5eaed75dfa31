// Body of the function native code calls, in the bridge's script world, to
// hand one envelope (the argument message, JSON text) to the relay of the
// current top-frame document. A document between loads has no relay yet.
const deliver = window.__shellkitBridgeDeliver;
if (deliver) {
  deliver(message);
}
