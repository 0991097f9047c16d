// @ts-check
// Search in the log card, on screen: the query in the search box run over
// every held line, its marks (at once in the blocks in view, the rest as
// they come into view), the count, Enter to step between matches, and
// Only matching lines. A literal query runs here; a regular expression in
// the search's worker, started from a blob: address of its script. It
// hears the lines come and go through logViewListen.
import { $, showToggle, PAGE_TIMERS } from './helpers.js';
import { logThousands } from './log_merge.js';
import { logQuery, logRanges, logStep } from './log_search.js';
import { logSearcher, LOG_WORKER_DEADLINE } from './log_worker.js';
import { logViewListen, logRows, logRowInView, logDrawRow, logFreshenAll, logBody } from './log_view.js';

/** @typedef {import('./log_merge.js').LogLine} LogLine */
/** @typedef {import('./log_view.js').LogRow} LogRow */
/** @typedef {import('./log_worker.js').LogAnswer} LogAnswer */

const LOG_NO_RANGES = /** @type {number[]} */ ([]);

/** The query and what it found. */
const logFind = {
  /** @type {RegExp | null} */
  re: null,
  // A literal query runs here; a regular expression in the worker.
  literal: true,
  // Why the query marks nothing: invalid, or given up by the worker.
  error: '',
  /** @type {{line: number, k: number} | null} the match Enter went to */
  at: null,
  only: false,
  // The blob: address of the worker's script, made at its first start.
  workerUrl: '',
};

/**
 * A line's ranges when the query is run here: a literal one. A regular
 * expression's come from the worker (logRegex); until then none.
 * @param {LogLine} line
 */
const logRangesOf = (line) =>
  logFind.re && logFind.literal && line.raw !== null ? logRanges(logFind.re, line.text) : LOG_NO_RANGES;

/**
 * Starts the search's worker from the page's own code: LOG_WORKER_SCRIPT,
 * log_worker_main.js (logWorkerServe over the worker's own scope) as the
 * build bundled it apart, handed in as text so that the page needs no eval
 * and fetches nothing; through a blob: address made once.
 * @param {(a: LogAnswer) => void} answer
 * @param {() => void} broke
 */
const logWorkerStart = (answer, broke) => {
  logFind.workerUrl ||= URL.createObjectURL(new Blob([LOG_WORKER_SCRIPT], { type: 'text/javascript' }));
  const w = new Worker(logFind.workerUrl, { name: 'log search' });
  w.onmessage = (e) => answer(e.data);
  w.onerror = broke;
  return w;
};

/**
 * A line's ranges from the worker: drawn now if its block is drawn, or
 * when it comes into view. A line dropped meanwhile is not drawn.
 * @param {LogRow} row
 * @param {number[]} hits
 */
const logTakeHits = (row, hits) => {
  row.hits = hits;
  if (logRowInView(row)) logDrawRow(row);
};

/**
 * Without a query (or with an invalid one, or one too slow) every line
 * matches, as with grep.
 */
const logShowOnly = () => {
  logBody().classList.toggle('only', logFind.only && !!logFind.re && !logFind.error);
};

// What the lines only and the count show, after a change of either.
const logShowState = () => {
  logShowOnly();
  logShowCount();
};

/**
 * The worker gave the query up: it marks nothing, and says why.
 * @param {string} why
 */
const logSearchFailed = (why) => {
  logFind.error = why;
  for (const row of logRows()) row.hits = LOG_NO_RANGES;
  logFreshenAll();
  logShowState();
};

/** The regular expression of the query, searched in the worker. */
const logRegex = logSearcher({
  spawn: logWorkerStart,
  timers: PAGE_TIMERS,
  deadline: LOG_WORKER_DEADLINE,
  hits: logTakeHits,
  failed: logSearchFailed,
  done: logShowState,
});

/**
 * The count of matches over the lines held, or why there are none. While
 * the worker still searches, the count stays as it was and says it is
 * busy, so that a screen reader hears the new count once. A declaration:
 * logShowState, which logRegex is made with, calls it, and it asks logRegex.
 */
function logShowCount() {
  const out = $('logMatches');
  const busy = logRegex.busy();
  out.setAttribute('aria-busy', String(busy));
  if (busy) return;
  const error = logFind.error;
  const n = logRows().reduce((sum, row) => sum + row.hits.length / 2, 0);
  $('logSearch').setAttribute('aria-invalid', String(!!error));
  out.textContent = error || (logFind.re ? logThousands(n) + (n === 1 ? ' match' : ' matches') : '');
}

/**
 * Hands rows to the worker when the query is a regular expression.
 * @param {LogRow[]} rows
 */
const logSeek = (rows) => {
  if (!logFind.re || logFind.literal) return;
  const lines = rows.filter((r) => r.line.raw !== null);
  logRegex.add(
    lines,
    lines.map((r) => r.line.text),
  );
};

/**
 * Runs the query in the search box over every held line and counts the
 * matches; the blocks in view are marked at once (a regular expression's
 * as the worker answers), the others when they come into view.
 */
export const logSearchNow = () => {
  const typed = /** @type {HTMLInputElement} */ ($('logSearch')).value;
  // The query's pattern, whether literal, and why it is invalid.
  Object.assign(logFind, logQuery(typed));
  logFind.at = null;
  logRegex.search(logFind.literal ? null : logFind.re);
  // A worker takes tens of ms to start: started on the first slash, it is
  // ready when the closing one makes the query a regular expression.
  if (logFind.literal && typed.startsWith('/')) logRegex.warm();
  for (const row of logRows()) row.hits = logRangesOf(row.line);
  logFreshenAll();
  logSeek(logRows());
  logShowState();
};

/** @param {{line: number, k: number}} at */
const logMarkAt = (at) => {
  const row = logRows()[at.line];
  if (!row) return null;
  logDrawRow(row);
  return row.el.getElementsByTagName('mark')[at.k] || null;
};

/**
 * Enter and Shift+Enter in the search box: the next or previous match,
 * marked as the current one and scrolled into view.
 * @param {1 | -1} dir
 */
export const logStepMatch = (dir) => {
  const old = logFind.at && logMarkAt(logFind.at);
  if (old) old.classList.remove('cur');
  logFind.at = logStep(
    logRows().map((r) => r.hits.length / 2),
    logFind.at,
    dir,
  );
  const mark = logFind.at && logMarkAt(logFind.at);
  if (!mark) return;
  mark.classList.add('cur');
  mark.scrollIntoView({ block: 'nearest', inline: 'nearest' });
};

/** @param {boolean} on */
export const logSetOnly = (on) => {
  logFind.only = on;
  showToggle('logOnly', 'Only matching lines', on);
  logShowOnly();
};

// The Only matching lines button.
export const logToggleOnly = () => {
  logSetOnly(!logFind.only);
};

// The lines as they come and go: a new line is searched (a literal query
// here, a regular expression in the worker) and counted; the match Enter
// went to moves with its line.
logViewListen({
  ranges: logRangesOf,
  added(rows) {
    logSeek(rows);
    logShowCount();
  },
  removed(rows) {
    if (logFind.at) {
      const line = logFind.at.line - rows.length;
      logFind.at = line < 0 ? null : { line, k: logFind.at.k };
    }
  },
  cleared() {
    logRegex.forget();
    logFind.at = null;
    logShowCount();
  },
});
