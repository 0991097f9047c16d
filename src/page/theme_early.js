// @ts-check
// The theme, set before the style sheet is read so that the page never
// shows in the wrong colours: the address's theme= first, then the one
// stored by an earlier visit, then the system's preference. Whether the page
// is embedded is not read here: the server decides it and marks the
// document element (class 'embedded').
(() => {
  const d = document.documentElement;
  let q = '';
  let t = '';
  try {
    q = String(location.search);
  } catch {}
  const m = /[?&]theme=(light|dark)/.exec(q);
  if (m) t = m[1];
  if (!t) {
    try {
      const s = localStorage.getItem('kelm_theme');
      if (s === 'light' || s === 'dark') t = s;
    } catch {}
  }
  if (!t) {
    try {
      t = window.matchMedia && window.matchMedia('(prefers-color-scheme: light)').matches ? 'light' : 'dark';
    } catch {
      t = 'dark';
    }
  }
  d.setAttribute('data-theme', t);
  try {
    localStorage.setItem('kelm_theme', t);
  } catch {}
})();
