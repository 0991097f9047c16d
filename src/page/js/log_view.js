// @ts-check
// The log card's lines on screen: the held lines drawn as text nodes and
// spans of the escape parser's class table, in blocks the browser lays out
// only in view, kept at the bottom while followed; wrap; and the download
// of what the card holds. The search's marks come from log_find.js, which
// listens to the lines as they come and go (logViewListen).
import { $, el, stored, store, showToggle } from './helpers.js';
import { ansiClasses, ansiRgb } from './ansi_style.js';
import { logBookNew, logStart, logFollow, logPlainText, logFileName, logTitleCount } from './log_merge.js';
import { logPieces } from './log_search.js';

/** @typedef {import('./ansi.js').AnsiRun} AnsiRun */
/** @typedef {import('./log_merge.js').LogLine} LogLine */
/** @typedef {{added: LogLine[], removed: number}} LogChange */
/**
 * A held line on screen: its element, its match ranges under the query
 * (log_find.js sets them), and the ranges its element shows (the same
 * array once drawn; null before).
 * @typedef {{line: LogLine, el: HTMLElement, hits: number[], drawn: number[] | null}} LogRow
 */
/**
 * What the search hears of the lines: a new line's ranges, rows added
 * (after being drawn), rows dropped from the front, and every line gone.
 * @typedef {Object} LogListener
 * @property {(line: LogLine) => number[]} ranges
 * @property {(rows: LogRow[]) => void} added
 * @property {(rows: LogRow[]) => void} removed
 * @property {() => void} cleared
 */

const LOG_WRAP_KEY = 'hullmon_log_wrap';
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
  wrap: true,
  /**
   * The blocks the browser draws now. Where it says which (the state change
   * event of content-visibility), a new query marks only those at once, and
   * the others as they come into view.
   * @type {Set<Element>}
   */
  drawn: new Set(),
  lazy: typeof ContentVisibilityAutoStateChangeEvent === 'function',
  /** @type {LogListener} the search, once it listens */
  listener: { ranges: () => [], added() {}, removed() {}, cleared() {} },
};
/** @type {WeakMap<Element, LogRow>} */
const logRowOf = new WeakMap();

export const logBody = () => $('logBody');

/**
 * The search listens to the lines (one listener: log_find.js).
 * @param {LogListener} listener
 */
export const logViewListen = (listener) => {
  logView.listener = listener;
};

/** The rows on screen, one per held line, oldest first. */
export const logRows = () => logView.rows;

/**
 * Whether the browser draws a block now (where it cannot say, every block
 * counts as drawn).
 * @param {Element} chunk
 */
const logBlockDrawn = (chunk) => !logView.lazy || logView.drawn.has(chunk);

/**
 * Whether the browser draws the block of a row now (where it cannot say,
 * every block counts as drawn).
 * @param {LogRow} row
 */
export const logRowInView = (row) => {
  const chunk = row.el.parentElement;
  return !!chunk && logBlockDrawn(chunk);
};

/**
 * A run as the DOM gets it: a text node, or a span whose classes come from
 * the parser's table and whose colours are rgb() of three integers.
 * @param {AnsiRun} run
 * @returns {Node}
 */
export const logRunNode = (run) => {
  const cls = ansiClasses(run.style);
  const fg = ansiRgb(run.style.fg);
  const bg = ansiRgb(run.style.bg);
  if (!cls && !fg && !bg) return document.createTextNode(run.text);
  const span = el('span', cls, run.text);
  if (fg) span.style.color = fg;
  if (bg) span.style.backgroundColor = bg;
  return span;
};

/**
 * Draws a row's line with its matches in <mark>s, unless it shows them.
 * @param {LogRow} row
 */
export const logDrawRow = (row) => {
  const ranges = row.hits;
  const was = row.drawn;
  if (was === ranges) return;
  row.drawn = ranges;
  // Ranges are integers: the same text, the same ranges.
  if (was && String(was) === String(ranges)) return;
  const ln = row.el;
  ln.replaceChildren();
  for (const piece of logPieces(row.line.runs, ranges)) {
    (piece.mark ? ln.appendChild(el('mark')) : ln).append(...piece.runs.map(logRunNode));
  }
  ln.classList.toggle('hit', ranges.length > 0);
};

/**
 * Brings the marks of one block's lines up to the query.
 * @param {Element} chunk
 */
const logFreshen = (chunk) => {
  for (let ln = chunk.firstElementChild; ln; ln = ln.nextElementSibling) {
    const row = logRowOf.get(ln);
    if (row) logDrawRow(row);
  }
};

/** Brings the marks of the drawn blocks up to the query; the others follow as they come into view. */
export const logFreshenAll = () => {
  for (let chunk = logBody().firstElementChild; chunk; chunk = chunk.nextElementSibling) {
    if (logBlockDrawn(chunk)) logFreshen(chunk);
  }
};

const logAtBottom = () => {
  const b = logBody();
  return b.scrollTop + b.clientHeight >= b.scrollHeight - 4;
};

/**
 * Blocks out of view have a guessed height until drawn: the bottom is set
 * again once the last lines have their real height.
 */
export const logToBottom = () => {
  const b = logBody();
  b.scrollTop = b.scrollHeight;
  requestAnimationFrame(() => {
    b.scrollTop = b.scrollHeight;
  });
};

/** Marks the lines of a block as it comes into view; notes which are drawn. */
export const logWatchBlocks = () => {
  logBody().addEventListener('contentvisibilityautostatechange', (e) => {
    const chunk = /** @type {Element} */ (e.target);
    if (chunk.parentNode !== logBody()) return;
    if (/** @type {ContentVisibilityAutoStateChangeEvent} */ (e).skipped) logView.drawn.delete(chunk);
    else {
      logView.drawn.add(chunk);
      logFreshen(chunk);
    }
  });
};

/**
 * Shows a message in place of the lines (loading, an error, an empty log);
 * the lines held are forgotten.
 * @param {string} text
 */
export const logShowText = (text) => {
  logView.book = logBookNew();
  logView.rows = [];
  logView.drawn.clear();
  logBody().textContent = text;
  logView.listener.cleared();
};

/**
 * Takes a change of the book to the screen: removes the lines dropped from
 * the front (and blocks left empty), appends the new ones searched and
 * marked.
 * @param {LogChange} change
 */
const logApply = (change) => {
  const body = logBody();
  const gone = logView.rows.splice(0, change.removed);
  for (const row of gone) row.el.remove();
  // Blocks left empty go.
  for (let first = body.firstElementChild; first && !first.firstChild; first = body.firstElementChild) {
    logView.drawn.delete(first);
    first.remove();
  }
  if (gone.length) logView.listener.removed(gone);
  let chunk = body.lastElementChild;
  /** @type {LogRow[]} */
  const added = [];
  for (const line of change.added) {
    if (!chunk || chunk.childElementCount >= LOG_CHUNK) chunk = body.appendChild(el('span', 'lc'));
    const row = {
      line,
      el: el('span', line.raw === null ? 'ln gap' : 'ln'),
      hits: logView.listener.ranges(line),
      drawn: null,
    };
    logRowOf.set(row.el, row);
    logDrawRow(row);
    logView.rows.push(row);
    added.push(row);
    chunk.appendChild(row.el);
  }
  logView.listener.added(added);
};

/**
 * Starts the card again from one reply's lines, scrolled to the newest.
 * @param {string[]} lines
 */
export const logShowStart = (lines) => {
  logShowText('');
  logApply(logStart(logView.book, lines));
  logToBottom();
};

/**
 * Merges a followed reply's lines onto those shown; the view stays at the
 * bottom unless the user has scrolled up.
 * @param {string[]} lines
 */
export const logShowFollow = (lines) => {
  const bottom = logAtBottom();
  const change = logFollow(logView.book, lines);
  if (!change.added.length && !change.removed) return;
  logApply(change);
  if (bottom) logToBottom();
};

/** @param {boolean} on */
const logSetWrap = (on) => {
  logView.wrap = on;
  showToggle('logWrap', 'Wrap', on);
  logBody().classList.toggle('nowrap', !on);
};

// Wrap as the last visit left it.
export const logWrapStart = () => {
  logSetWrap(stored(LOG_WRAP_KEY) !== '0');
};

// The Wrap button: wrap on or off, kept for the next visit.
export const logToggleWrap = () => {
  logSetWrap(!logView.wrap);
  store(LOG_WRAP_KEY, logView.wrap ? '1' : '0');
};

/** How many lines the card holds. */
export const logHeld = () => logView.book.lines.length;

/** The title's count of the lines the card holds (logTitleCount). */
export const logCountText = () => logTitleCount(logView.book);

/**
 * Saves the lines the card holds as plain text, made here: no request.
 * @param {string} name the container's name
 */
export const logDownloadNow = (name) => {
  const blob = new Blob([logPlainText(logView.book)], { type: 'text/plain;charset=utf-8' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = logFileName(name, new Date());
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 0);
};
