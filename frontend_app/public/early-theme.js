// Runs before the page can paint (a classic script in <head>), so a stored
// light theme or accent never shows dark first. The module entry applies the
// whole early theme again, canvas colours included, once it has loaded.
(function () {
  try {
    var raw = localStorage.getItem('cobaltnest-theme');
    if (raw === null) raw = localStorage.getItem('dusk-fold-theme');
    if (raw === null) return;
    var parsed = JSON.parse(raw);
    var state = parsed && parsed.state;
    if (typeof state !== 'object' || state === null) return;
    var root = document.documentElement;
    if (state.mode === 'light') {
      root.classList.add('light');
      // The host page's inline scheme is dark; the browser's own controls follow it.
      root.style.setProperty('color-scheme', 'light');
    }
    var accent = state.primaryColor;
    if (typeof accent === 'string' && accent) {
      var n = parseInt(accent.replace(/^#/, ''), 16);
      var hover = '#';
      for (var shift = 16; shift >= 0; shift -= 8) {
        var c = Math.max(0, ((n >> shift) & 255) - 25);
        hover += (c < 16 ? '0' : '') + c.toString(16);
      }
      root.style.setProperty('--accent', accent);
      root.style.setProperty('--accent-hover', hover);
    }
  } catch (e) {
    // a damaged value only costs the early paint
  }
})();
