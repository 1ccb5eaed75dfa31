// Body of the function native code calls with one argument, message (text).
window.__baselineReply(message);
