// Body of the function native code calls, in the shell's own script world,
// when the Tab key moves the keyboard from the window's bars into the page:
// the first element of the page's Tab order (edge "first", Tab) or the last
// (edge "last", Shift+Tab) takes the keyboard, with its focus ring, as if the
// page had been tabbed through from that edge. Returns whether an element
// took it; a page with nothing to focus keeps the keyboard as a whole.
const candidates = document.querySelectorAll(
  'a[href], area[href], button, input, select, textarea, iframe, summary, [tabindex], [contenteditable]');
const reachable = [...candidates].filter((element) => {
  if (element.tabIndex < 0 || element.disabled || element.closest('[inert]')) {
    return false;
  }
  if (element instanceof HTMLInputElement && element.type === 'hidden') {
    return false;
  }
  const style = getComputedStyle(element);
  return element.getClientRects().length > 0 && style.visibility === 'visible';
});
// Positive tab indexes first, in their order, then the rest in document order.
const ordered = reachable
  .map((element, index) => ({ element, index }))
  .sort((a, b) => {
    const rank = (entry) => (entry.element.tabIndex > 0 ? entry.element.tabIndex : Infinity);
    return rank(a) - rank(b) || a.index - b.index;
  })
  .map((entry) => entry.element);
const target = edge === 'last' ? ordered[ordered.length - 1] : ordered[0];
if (!target) {
  return false;
}
target.focus({ focusVisible: true });
return document.activeElement === target;
