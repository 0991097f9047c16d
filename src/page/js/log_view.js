// @ts-check
// The log card's lines on screen: the held lines drawn as text nodes and
// spans of the escape parser's class table, kept at the bottom while
// followed; search with marks, its count and Enter to step between matches
// (a literal query run here, a regular expression in the search's worker);
// only the matching lines; wrap; and the download of what the card holds.
import { $, el, stored, store, showToggle, PAGE_TIMERS } from './helpers.js';
import { ansiClasses, ansiRgb } from './ansi.js';
import {
  logBookNew,
  logStart,
  logFollow,
  logPlainText,
  logFileName,
  logThousands,
  logTitleCount,
} from './log_merge.js';
import { logQuery, logRanges, logStep, logPieces } from './log_search.js';
import { logSearcher, logWorkerScript, LOG_WORKER_DEADLINE } from './log_worker.js';

/** @typedef {import('./ansi.js').AnsiRun} AnsiRun */
/** @typedef {import('./log_merge.js').LogLine} LogLine */
/** @typedef {{added: LogLine[], removed: number}} LogChange */
/** @typedef {import('./log_worker.js').LogAnswer} LogAnswer */
/**
 * A held line on screen: its element, its match ranges under the query,
 * and the ranges its element shows (the same array once drawn; null before).
 * @typedef {{line: LogLine, el: HTMLElement, hits: number[], drawn: number[] | null}} LogRow
 */

const LOG_WRAP_KEY = 'hullmon_log_wrap';
const LOG_NO_RANGES = /** @type {number[]} */ ([]);
/**
 * Lines go into blocks of LOG_CHUNK; the browser lays out and paints only
 * the blocks in view (content-visibility), so 10,000 held lines cost about
 * what the few blocks on screen cost.
 */
const LOG_CHUNK = 100;

/** What the card shows: one row per held line, in step with book.lines. */
const logView = {
  book: logBookNew(),
  /** @type {LogRow[]} */
  rows: [],
  /** @type {RegExp | null} */
  re: null,
  // A literal query runs here; a regular expression in the worker.
  literal: true,
  // Why the query marks nothing: invalid, or given up by the worker.
  error: '',
  matches: 0,
  /** @type {{line: number, k: number} | null} the match Enter went to */
  at: null,
  only: false,
  wrap: true,
  /**
   * The blocks the browser draws now. Where it says which (the state change
   * event of content-visibility), a new query marks only those at once, and
   * the others as they come into view.
   * @type {Set<Element>}
   */
  drawn: new Set(),
  lazy: typeof ContentVisibilityAutoStateChangeEvent === 'function',
  // The blob: address of the worker's script, made at its first start.
  workerUrl: '',
};
/** @type {WeakMap<Element, LogRow>} */
const logRowOf = new WeakMap();

/**
 * A run as the DOM gets it: a text node, or a span whose classes come from
 * the parser's table and whose colours are rgb() of three integers.
 * @param {AnsiRun} run
 * @returns {Node}
 */
export function logRunNode(run) {
  const cls = ansiClasses(run.style);
  const fg = ansiRgb(run.style.fg);
  const bg = ansiRgb(run.style.bg);
  if (!cls && !fg && !bg) return document.createTextNode(run.text);
  const span = el('span', cls, run.text);
  if (fg) span.style.color = fg;
  if (bg) span.style.backgroundColor = bg;
  return span;
}

/**
 * Draws a row's line with its matches in <mark>s, unless it shows them.
 * @param {LogRow} row
 */
function logDrawRow(row) {
  const ranges = row.hits;
  const was = row.drawn;
  if (was === ranges) return;
  row.drawn = ranges;
  if (was && was.length === ranges.length && was.every((v, j) => v === ranges[j])) return;
  const ln = row.el;
  ln.textContent = '';
  for (const piece of ranges.length ? logPieces(row.line.runs, ranges) : [{ runs: row.line.runs, mark: false }]) {
    const to = piece.mark ? ln.appendChild(document.createElement('mark')) : ln;
    for (const run of piece.runs) to.appendChild(logRunNode(run));
  }
  ln.classList.toggle('hit', ranges.length > 0);
}

/**
 * Brings the marks of one block's lines up to the query.
 * @param {Element} chunk
 */
function logFreshen(chunk) {
  for (let ln = chunk.firstElementChild; ln; ln = ln.nextElementSibling) {
    const row = logRowOf.get(ln);
    if (row) logDrawRow(row);
  }
}

/**
 * A line's ranges when the query is run here: a literal one. A regular
 * expression's come from the worker (logRegex); until then none.
 * @param {LogLine} line
 */
function logRangesOf(line) {
  return logView.re && logView.literal && line.raw !== null ? logRanges(logView.re, line.text) : LOG_NO_RANGES;
}

/**
 * Starts the search's worker from the page's own code (logWorkerScript),
 * through a blob: address made once.
 * @param {(a: LogAnswer) => void} answer
 * @param {() => void} broke
 */
function logWorkerStart(answer, broke) {
  if (!logView.workerUrl) {
    logView.workerUrl = URL.createObjectURL(new Blob([logWorkerScript()], { type: 'text/javascript' }));
  }
  const w = new Worker(logView.workerUrl, { name: 'log search' });
  w.onmessage = (e) => answer(e.data);
  w.onerror = broke;
  return {
    /** @param {import('./log_worker.js').LogAsk} ask */
    post(ask) {
      w.postMessage(ask);
    },
    end() {
      w.terminate();
    },
  };
}

/**
 * A line's ranges from the worker: drawn now if its block is drawn, or
 * when it comes into view. A line dropped meanwhile counts no more.
 * @param {LogRow} row
 * @param {number[]} hits
 */
function logTakeHits(row, hits) {
  if (!row.el.isConnected) return;
  logView.matches += (hits.length - row.hits.length) / 2;
  row.hits = hits;
  const chunk = row.el.parentElement;
  if (chunk && (!logView.lazy || logView.drawn.has(chunk))) logDrawRow(row);
}

/**
 * The worker gave the query up: it marks nothing, and says why.
 * @param {string} why
 */
function logSearchFailed(why) {
  logView.error = why;
  logView.matches = 0;
  for (const row of logView.rows) row.hits = LOG_NO_RANGES;
  logFreshenAll();
  logShowOnly();
  logShowCount();
}

function logSearchDone() {
  logShowOnly();
  logShowCount();
}

/** The regular expression of the query, searched in the worker. */
const logRegex = logSearcher({
  spawn: logWorkerStart,
  timers: PAGE_TIMERS,
  deadline: LOG_WORKER_DEADLINE,
  hits: logTakeHits,
  failed: logSearchFailed,
  done: logSearchDone,
});

/**
 * Hands rows to the worker when the query is a regular expression.
 * @param {LogRow[]} rows
 */
function logSeek(rows) {
  if (!logView.re || logView.literal) return;
  const lines = rows.filter((r) => r.line.raw !== null);
  logRegex.add(
    lines,
    lines.map((r) => r.line.text),
  );
}

/** Brings the marks of the drawn blocks up to the query; the others follow as they come into view. */
function logFreshenAll() {
  for (let chunk = logBody().firstElementChild; chunk; chunk = chunk.nextElementSibling) {
    if (!logView.lazy || logView.drawn.has(chunk)) logFreshen(chunk);
  }
}

function logBody() {
  return $('logBody');
}

function logAtBottom() {
  const b = logBody();
  return b.scrollTop + b.clientHeight >= b.scrollHeight - 4;
}

/**
 * Blocks out of view have a guessed height until drawn: the bottom is set
 * again once the last lines have their real height.
 */
export function logToBottom() {
  const b = logBody();
  b.scrollTop = b.scrollHeight;
  requestAnimationFrame(() => {
    b.scrollTop = b.scrollHeight;
  });
}

/** Marks the lines of a block as it comes into view; notes which are drawn. */
export function logWatchBlocks() {
  logBody().addEventListener('contentvisibilityautostatechange', (e) => {
    const chunk = /** @type {Element} */ (e.target);
    if (chunk.parentNode !== logBody()) return;
    if (/** @type {ContentVisibilityAutoStateChangeEvent} */ (e).skipped) logView.drawn.delete(chunk);
    else {
      logView.drawn.add(chunk);
      logFreshen(chunk);
    }
  });
}

/**
 * Without a query (or with an invalid one, or one too slow) every line
 * matches, as with grep.
 */
function logShowOnly() {
  logBody().classList.toggle('only', logView.only && !!logView.re && !logView.error);
}

/**
 * The count of matches, or why there are none. While the worker still
 * searches, the count stays as it was and says it is busy, so that a
 * screen reader hears the new count once.
 */
function logShowCount() {
  const out = $('logMatches');
  const busy = logRegex.busy();
  out.setAttribute('aria-busy', busy ? 'true' : 'false');
  if (busy) return;
  const error = logView.error;
  $('logSearch').setAttribute('aria-invalid', error ? 'true' : 'false');
  out.textContent =
    error || (logView.re ? logThousands(logView.matches) + (logView.matches === 1 ? ' match' : ' matches') : '');
}

/**
 * Shows a message in place of the lines (loading, an error, an empty log);
 * the lines held are forgotten.
 * @param {string} text
 */
export function logShowText(text) {
  logRegex.forget();
  logView.book = logBookNew();
  logView.rows = [];
  logView.matches = 0;
  logView.at = null;
  logView.drawn.clear();
  logBody().textContent = text;
  logShowCount();
}

/**
 * Takes a change of the book to the screen: removes the lines dropped from
 * the front (and blocks left empty), appends the new ones searched and
 * marked.
 * @param {LogChange} change
 */
function logApply(change) {
  const body = logBody();
  for (const row of logView.rows.splice(0, change.removed)) {
    row.el.remove();
    logView.matches -= row.hits.length / 2;
  }
  while (body.firstElementChild && !body.firstElementChild.firstChild) {
    logView.drawn.delete(body.firstElementChild);
    body.firstElementChild.remove();
  }
  if (logView.at) {
    const line = logView.at.line - change.removed;
    logView.at = line < 0 ? null : { line, k: logView.at.k };
  }
  let chunk = body.lastElementChild;
  const first = logView.rows.length;
  for (const line of change.added) {
    if (!chunk || chunk.childElementCount >= LOG_CHUNK) chunk = body.appendChild(el('span', 'lc'));
    const row = { line, el: el('span', line.raw === null ? 'ln gap' : 'ln'), hits: logRangesOf(line), drawn: null };
    logRowOf.set(row.el, row);
    logDrawRow(row);
    logView.rows.push(row);
    logView.matches += row.hits.length / 2;
    chunk.appendChild(row.el);
  }
  logSeek(logView.rows.slice(first));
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

/**
 * Runs the query in the search box over every held line and counts the
 * matches; the blocks in view are marked at once (a regular expression's
 * as the worker answers), the others when they come into view.
 */
export function logSearchNow() {
  const typed = /** @type {HTMLInputElement} */ ($('logSearch')).value;
  const q = logQuery(typed);
  logView.re = q.re;
  logView.literal = q.literal;
  logView.error = q.error;
  logView.at = null;
  logView.matches = 0;
  logRegex.search(q.literal ? null : q.re);
  // A worker takes tens of ms to start: started on the first slash, it is
  // ready when the closing one makes the query a regular expression.
  if (q.literal && typed.startsWith('/')) logRegex.warm();
  for (const row of logView.rows) {
    row.hits = logRangesOf(row.line);
    logView.matches += row.hits.length / 2;
  }
  logFreshenAll();
  logSeek(logView.rows);
  logShowOnly();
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
  logView.at = logStep(
    logView.rows.map((r) => r.hits.length / 2),
    logView.at,
    dir,
  );
  const mark = logView.at && logMarkAt(logView.at);
  if (!mark) return;
  mark.classList.add('cur');
  mark.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

/** @param {{line: number, k: number}} at */
function logMarkAt(at) {
  const row = logView.rows[at.line];
  if (!row) return null;
  logDrawRow(row);
  return row.el.getElementsByTagName('mark')[at.k] || null;
}

/** @param {boolean} on */
export function logSetOnly(on) {
  logView.only = on;
  showToggle('logOnly', 'Only matching lines', on);
  logShowOnly();
}

/** @param {boolean} on */
function logSetWrap(on) {
  logView.wrap = on;
  showToggle('logWrap', 'Wrap', on);
  logBody().classList.toggle('nowrap', !on);
}

// Wrap as the last visit left it.
export function logWrapStart() {
  logSetWrap(stored(LOG_WRAP_KEY) !== '0');
}

// The Wrap button: wrap on or off, kept for the next visit.
export function logToggleWrap() {
  logSetWrap(!logView.wrap);
  store(LOG_WRAP_KEY, logView.wrap ? '1' : '0');
}

// The Only matching lines button.
export function logToggleOnly() {
  logSetOnly(!logView.only);
}

/** How many lines the card holds. */
export function logHeld() {
  return logView.book.lines.length;
}

/** The title's count of the lines the card holds (logTitleCount). */
export function logCountText() {
  return logTitleCount(logView.book);
}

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
