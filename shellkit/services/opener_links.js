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
    var ipc = window['@PAGE_API@'];
    if (ipc) {
      ipc.invoke('opener.open_url', { url: url.href }).catch(function () {});
    }
  });

  // window.open never makes a window in the shell. A web address the page
  // opens goes, like its outside links, to the desktop's default handler
  // through the page API, where the access rules judge this document; any
  // other address is dropped. The engine's own new-window requests open
  // nothing, since they do not say which frame asked.
  var open = function (address) {
    var url;
    try {
      url = new URL(address === undefined ? '' : String(address), document.baseURI);
    } catch (e) {
      return null;
    }
    var ipc = window['@PAGE_API@'];
    if ((url.protocol === 'http:' || url.protocol === 'https:') && ipc) {
      ipc.invoke('opener.open_url', { url: url.href }).catch(function () {});
    }
    return null;
  };
  Object.defineProperty(window, 'open', { value: open, writable: true, configurable: true, enumerable: true });
})();
