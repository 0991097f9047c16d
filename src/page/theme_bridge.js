// @ts-check
// The theme as the host dashboard sets it: qvApplyTheme(t) and qvTheme() on
// the window, a 'qv-theme' message from the parent frame, and a
// 'qv-theme-request' to the parent at load so that it answers with its own.
// A change is stored and told to the host, which holds the window ('kelm-theme'
// event); the page's own script does not listen: the Theme button sets the
// theme through helpers.js's theme, and everything else reads data-theme.
(() => {
  const d = document.documentElement;
  /** @type {Window & { qvApplyTheme?: (t: unknown) => void, qvTheme?: () => string }} */
  const w = window;
  w.qvApplyTheme = (t) => {
    if (t !== 'light' && t !== 'dark') return;
    if (d.getAttribute('data-theme') === t) return;
    d.setAttribute('data-theme', t);
    try {
      localStorage.setItem('kelm_theme', t);
    } catch {}
    try {
      window.dispatchEvent(new CustomEvent('kelm-theme', { detail: t }));
    } catch {}
  };
  w.qvTheme = () => {
    const t = d.getAttribute('data-theme');
    return t === 'light' || t === 'dark' ? t : 'dark';
  };
  window.addEventListener('message', (e) => {
    const m = e.data;
    if (m && typeof m === 'object' && m.type === 'qv-theme' && w.qvApplyTheme) w.qvApplyTheme(m.theme);
  });
  try {
    if (window.parent && window.parent !== window) window.parent.postMessage({ type: 'qv-theme-request' }, '*');
  } catch {}
})();
