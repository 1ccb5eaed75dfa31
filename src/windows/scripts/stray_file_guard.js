(function () {
  // A file dropped where the page does not take it must not be opened by the
  // web view; visible file inputs and the page's own drop zones keep working.
  function guard(event) {
    var types = event.dataTransfer ? Array.from(event.dataTransfer.types || []) : [];
    if (types.indexOf('Files') === -1) {
      return;
    }
    var target = event.target;
    if (target instanceof HTMLInputElement && target.type === 'file' && !target.hidden) {
      return;
    }
    event.preventDefault();
  }
  window.addEventListener('dragover', guard);
  window.addEventListener('drop', guard);
})();
