// @ts-check
// The page's small DOM helpers: its stored settings, looking elements up
// and filling their text, the badge and the note, toggle buttons, the
// theme, whether the page is in view, and the clock its timers run on.

/** @import { Timers } from './schedule.js' */

export const DASH = '\u2014';
export const DOTS = '\u2026';

// Storage may be refused outright (privacy modes throw on access): every read
// then counts as absent, so the page still works without the fallbacks.
/** @param {string} key */
export function stored(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}
/**
 * @param {string} key
 * @param {string} value
 */
export function store(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {}
}
export function storageReadable() {
  try {
    window.localStorage.getItem('kelm_theme');
    return true;
  } catch {
    return false;
  }
}

/**
 * The page's element of that id; the page holds every id the script names.
 * @param {string} id
 * @returns {HTMLElement}
 */
export function $(id) {
  return /** @type {HTMLElement} */ (document.getElementById(id));
}
/**
 * @param {string} id
 * @param {unknown} v
 */
export function txt(id, v) {
  $(id).textContent = (v ?? '') === '' ? DASH : String(v);
}
/**
 * @param {string} tag
 * @param {string} [cls]
 * @param {string} [text]
 * @returns {HTMLElement}
 */
export function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}
/**
 * A button that acts on something: its text says what it does, and for
 * assistive technology it names what, `who` (a row's buttons their
 * container, a project's header its project). Of type "button", as every
 * button the script makes.
 * @param {string} text
 * @param {string} cls
 * @param {string} who
 * @param {() => void} onClick
 */
export function actButton(text, cls, who, onClick) {
  const b = /** @type {HTMLButtonElement} */ (el('button', cls, text));
  b.type = 'button';
  b.setAttribute('aria-label', text + ' ' + who);
  b.addEventListener('click', onClick);
  return b;
}
// The look of an operation's button, in a row and in a project's header.
/** @type {Readonly<Record<string, string>>} */
export const OP_CLASS = { stop: 'sm danger', restart: 'sm ghost', start: 'sm' };
/**
 * Sets each of the attributes, in the order given (one call rather than a
 * setAttribute line each, which the page's size budget notices).
 * @param {Element} e
 * @param {Record<string, string>} map
 */
export function attrs(e, map) {
  for (const [name, value] of Object.entries(map)) e.setAttribute(name, value);
}
/**
 * @param {string} text
 * @param {boolean} good
 */
export function badge(text, good) {
  const b = $('badge');
  b.textContent = text;
  b.className = good ? 'pill on' : 'pill off';
}
/** @param {string} text */
export function note(text) {
  $('note').textContent = text;
}
/** @param {unknown} e */
export function failText(e) {
  return 'request failed: ' + String(e);
}

/** @param {string | null} t */
export function theme(t) {
  if (!t) return;
  document.documentElement.setAttribute('data-theme', t);
  store('kelm_theme', t);
}

// A toggle button says its state in its text and to assistive technology.
/**
 * @param {string} id
 * @param {string} label
 * @param {boolean} on
 */
export function showToggle(id, label, on) {
  const b = $(id);
  b.textContent = label + (on ? ': on' : ': off');
  b.setAttribute('aria-pressed', on ? 'true' : 'false');
  b.classList.toggle('on', on);
}

export function visible() {
  return document.visibilityState !== 'hidden';
}

/** @type {Timers} */
export const PAGE_TIMERS = {
  now: () => performance.now(),
  setTimeout: (run, ms) => window.setTimeout(run, ms),
  clearTimeout: (id) => window.clearTimeout(id),
};
