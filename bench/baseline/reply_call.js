// Body of the function native code calls with one argument, message (the
// reply envelope as JSON text).
window.__kestruneBaselineReply(message);
