(function () {
  // Links the page wants outside the window (target "_blank", or Control or
  // Shift held) open in the desktop's default application. Clicks the page
  // already handled, other buttons, and Command or Option clicks stay the page's.
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node instanceof HTMLAnchorElement && node.hasAttribute('href')) {
        anchor = node;
        break;
      }
    }
    if (anchor === null || !(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) {
      return;
    }
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) === -1) {
      return;
    }
    event.preventDefault();
    var ipc = window.__QV_DESKTOP_IPC;
    if (ipc) {
      ipc.invoke('opener.open_url', { url: url.href }).catch(function () {});
    }
  });
})();
