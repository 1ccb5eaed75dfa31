window.__QV_DESKTOP_URL=@START_URL@;window.__QV_DESKTOP_DOCUMENT_URL=location.href;window.__QV_DESKTOP_DOCUMENT_ID=typeof crypto.randomUUID==='function'?crypto.randomUUID():(function(){
  // crypto.randomUUID exists only in secure contexts; a page over plain
  // http gets the same kind of identifier (a random version-4 UUID) from
  // crypto.getRandomValues.
  var b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  var h = Array.prototype.map.call(b, function (x) { return (x + 0x100).toString(16).slice(1); }).join('');
  return h.slice(0, 8) + '-' + h.slice(8, 12) + '-' + h.slice(12, 16) + '-' + h.slice(16, 20) + '-' + h.slice(20);
})();
