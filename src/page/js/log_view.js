// @ts-check
// The log card's lines on screen: the held lines drawn as text nodes and
// spans of the escape parser's class table, kept at the bottom while
// followed; search with marks, its count and Enter to step between matches;
// only the matching lines; wrap; and the download of what the card holds.
import { $, el, stored, store, showToggle } from './helpers.js';
import { ansiClasses, ansiRgb } from './ansi.js';
import { logBookNew, logStart, logFollow, logPlainText, logFileName, logThousands } from './log_merge.js';
import { logQuery, logRanges, logStep, logPieces } from './log_search.js';

/** @typedef {import('./ansi.js').AnsiRun} AnsiRun */
/** @typedef {import('./log_merge.js').LogLine} LogLine */
/** @typedef {{added: LogLine[], removed: number}} LogChange */

const LOG_WRAP_KEY = 'hullmon_log_wrap';
const LOG_NO_RANGES = /** @type {number[]} */ ([]);

// What the card shows. lines, els and hits run in step with book.lines:
// the element of each held line and its match ranges under the query.
export const logView = {
  book: logBookNew(),
  /** @type {HTMLElement[]} */
  els: [],
  /** @type {number[][]} */
  hits: [],
  /** @type {RegExp | null} */
  re: null,
  matches: 0,
  /** @type {{line: number, k: number} | null} the match Enter went to */
  at: null,
  only: false,
  wrap: true,
};

/**
 * A run as the DOM gets it: a text node, or a span whose classes come from
 * the parser's table and whose colours are rgb() of three integers.
 * @param {AnsiRun} run
 * @returns {Node}
 */
function logRunNode(run) {
  const cls = ansiClasses(run.style), fg = ansiRgb(run.style.fg), bg = ansiRgb(run.style.bg);
  if (!cls && !fg && !bg) return document.createTextNode(run.text);
  const span = el('span', cls, run.text);
  if (fg) span.style.color = fg;
  if (bg) span.style.backgroundColor = bg;
  return span;
}

/**
 * Fills a line's element with its runs, its matches in <mark>s.
 * @param {HTMLElement} ln
 * @param {LogLine} line
 * @param {number[]} ranges
 */
function logFillLine(ln, line, ranges) {
  ln.textContent = '';
  if (!ranges.length) {
    for (const run of line.runs) ln.appendChild(logRunNode(run));
    return;
  }
  for (const piece of logPieces(line.runs, ranges)) {
    const to = piece.mark ? ln.appendChild(document.createElement('mark')) : ln;
    for (const run of piece.runs) to.appendChild(logRunNode(run));
  }
}

/**
 * @param {LogLine} line
 * @param {number[]} ranges
 */
function logLineEl(line, ranges) {
  const ln = el('span', line.raw === null ? 'ln gap' : 'ln');
  logFillLine(ln, line, ranges);
  if (ranges.length) ln.classList.add('hit');
  return ln;
}

/** @param {LogLine} line */
function logRangesOf(line) {
  return logView.re && line.raw !== null ? logRanges(logView.re, line.text) : LOG_NO_RANGES;
}

function logBody() { return $('logBody'); }

function logAtBottom() {
  const b = logBody();
  return b.scrollTop + b.clientHeight >= b.scrollHeight - 4;
}

// Lines off screen are laid out only when scrolled to (content-visibility),
// with a guessed height until then: the bottom is set again once the last
// lines have their real height.
export function logToBottom() {
  const b = logBody();
  b.scrollTop = b.scrollHeight;
  requestAnimationFrame(() => { b.scrollTop = b.scrollHeight; });
}

function logShowCount() {
  const out = $('logMatches'), box = $('logSearch');
  const q = logQuery(/** @type {HTMLInputElement} */ (box).value);
  box.setAttribute('aria-invalid', q.error ? 'true' : 'false');
  out.textContent = q.error || (logView.re ? logThousands(logView.matches) + (logView.matches === 1 ? ' match' : ' matches') : '');
}

/**
 * Shows a message in place of the lines (loading, an error, an empty log);
 * the lines held are forgotten.
 * @param {string} text
 */
export function logShowText(text) {
  logView.book = logBookNew();
  logView.els = [];
  logView.hits = [];
  logView.matches = 0;
  logView.at = null;
  logBody().textContent = text;
  logShowCount();
}

/**
 * Takes a change of the book to the screen: removes the lines dropped from
 * the front, appends the new ones searched and marked.
 * @param {LogChange} change
 */
function logApply(change) {
  const body = logBody();
  const drop = logView.els.splice(0, change.removed);
  for (const ln of drop) ln.remove();
  for (const r of logView.hits.splice(0, change.removed)) logView.matches -= r.length / 2;
  if (logView.at) {
    logView.at = { line: logView.at.line - change.removed, k: logView.at.k };
    if (logView.at.line < 0) logView.at = null;
  }
  const frag = document.createDocumentFragment();
  for (const line of change.added) {
    const ranges = logRangesOf(line);
    const ln = logLineEl(line, ranges);
    logView.els.push(ln);
    logView.hits.push(ranges);
    logView.matches += ranges.length / 2;
    frag.appendChild(ln);
  }
  body.appendChild(frag);
  logShowCount();
}

/**
 * Starts the card again from one reply's lines, scrolled to the newest.
 * @param {string[]} lines
 */
export function logShowStart(lines) {
  logShowText('');
  logApply(logStart(logView.book, lines));
  logToBottom();
}

/**
 * Merges a followed reply's lines onto those shown; the view stays at the
 * bottom unless the user has scrolled up.
 * @param {string[]} lines
 */
export function logShowFollow(lines) {
  const bottom = logAtBottom();
  const change = logFollow(logView.book, lines);
  if (!change.added.length && !change.removed) return;
  logApply(change);
  if (bottom) logToBottom();
}

// Runs the query in the search box over every held line; only lines whose
// matches changed are drawn again.
export function logSearchNow() {
  const q = logQuery(/** @type {HTMLInputElement} */ ($('logSearch')).value);
  logView.re = q.re;
  logView.at = null;
  logView.matches = 0;
  const lines = logView.book.lines;
  for (let i = 0; i < lines.length; i++) {
    const was = logView.hits[i], now = logRangesOf(lines[i]);
    logView.matches += now.length / 2;
    if (was.length === now.length && was.every((v, j) => v === now[j])) continue;
    logView.hits[i] = now;
    const ln = logView.els[i];
    logFillLine(ln, lines[i], now);
    if (!was.length !== !now.length) ln.classList.toggle('hit', now.length > 0);
  }
  logShowCount();
}

/**
 * Enter and Shift+Enter in the search box: the next or previous match,
 * marked as the current one and scrolled into view.
 * @param {1 | -1} dir
 */
export function logStepMatch(dir) {
  const old = logView.at && logMarkAt(logView.at);
  if (old) old.classList.remove('cur');
  logView.at = logStep(logView.hits.map((r) => r.length / 2), logView.at, dir);
  const mark = logView.at && logMarkAt(logView.at);
  if (!mark) return;
  mark.classList.add('cur');
  mark.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

/** @param {{line: number, k: number}} at */
function logMarkAt(at) {
  const ln = logView.els[at.line];
  return ln ? ln.getElementsByTagName('mark')[at.k] || null : null;
}

/** @param {boolean} on */
export function logSetOnly(on) {
  logView.only = on;
  showToggle('logOnly', 'Only matching lines', on);
  logBody().classList.toggle('only', on);
}

/** @param {boolean} on */
export function logSetWrap(on) {
  logView.wrap = on;
  showToggle('logWrap', 'Wrap', on);
  logBody().classList.toggle('nowrap', !on);
}

export function logWrapStored() { return stored(LOG_WRAP_KEY) !== '0'; }
/** @param {boolean} on */
export function logStoreWrap(on) { store(LOG_WRAP_KEY, on ? '1' : '0'); }

/**
 * Saves the lines the card holds as plain text, made here: no request.
 * @param {string} name the container's name
 */
export function logDownloadNow(name) {
  const blob = new Blob([logPlainText(logView.book)], { type: 'text/plain;charset=utf-8' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = logFileName(name, new Date());
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 0);
}
