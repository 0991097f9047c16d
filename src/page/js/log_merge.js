// @ts-check
// The lines the log card holds: a logs reply cut into lines, a followed
// reply merged onto what is shown (overlap, gap marker, the cap), the count
// its title gives, and the plain text and file name of a download. No DOM.

import { ANSI_PLAIN, ansiParse } from './ansi.js';

/** @typedef {import('./ansi.js').AnsiRun} AnsiRun */
/** @typedef {import('./ansi.js').AnsiStyle} AnsiStyle */
/**
 * One held line: the line as the reply gave it (null for the marker of a
 * gap, which equals no line), and its runs and text as drawn.
 * @typedef {{raw: string | null, runs: AnsiRun[], text: string}} LogLine
 */
/**
 * What the card holds: its lines, oldest first; the style in force after the
 * last one; whether a followed reply has added lines since the card was
 * (re)started, and whether old lines were dropped for the cap.
 * @typedef {{lines: LogLine[], style: AnsiStyle, grown: boolean, dropped: boolean}} LogBook
 */

/** The lines one logs reply carries, and the most the card keeps. */
export const LOG_TAIL = 100;
export const LOG_MAX_LINES = 10000;
export const LOG_GAP_TEXT = '\u2026 lines may be missing here \u2026';

/**
 * The lines of a logs reply's text, as the runtime printed them: cut at
 * each line feed, blank lines kept, no empty line after a final line feed.
 * @param {string} text
 */
export const logLinesOf = (text) => {
  if (!text) return [];
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
};

/**
 * The length of the longest run of lines at the end of `held` that equals
 * the start of `reply`. Only the last reply.length held lines can take
 * part, so the cost is that of the reply, not of the 10,000 lines held:
 * a prefix table over the reply (Knuth-Morris-Pratt), then one pass over
 * that tail.
 * @param {readonly (string | null)[]} held
 * @param {readonly string[]} reply
 */
export const logOverlap = (held, reply) => {
  const m = reply.length;
  if (!m || !held.length) return 0;
  const fail = new Int32Array(m);
  for (let i = 1, k = 0; i < m; i++) {
    while (k > 0 && reply[i] !== reply[k]) k = fail[k - 1];
    if (reply[i] === reply[k]) k++;
    fail[i] = k;
  }
  let k = 0;
  for (let i = Math.max(0, held.length - m); i < held.length; i++) {
    const h = held[i];
    while (k > 0 && h !== reply[k]) k = fail[k - 1];
    if (h === reply[k]) k++;
  }
  return k;
};

/** @returns {LogBook} */
export const logBookNew = () => ({ lines: [], style: ANSI_PLAIN, grown: false, dropped: false });

/**
 * Parses reply lines onto the book, each from the style the one before it
 * left, and keeps the newest LOG_MAX_LINES. Gives the new lines that stay
 * and how many of the lines held before were dropped from the front: what
 * a view of the book removes and appends to follow it.
 * @param {LogBook} book
 * @param {readonly (string | null)[]} raws null for a gap marker
 */
const logAppend = (book, raws) => {
  /** @type {LogLine[]} */
  const added = raws.map((raw) => {
    // The gap marker is plain, and leaves the style as it was.
    const p = ansiParse(raw === null ? LOG_GAP_TEXT : raw, raw === null ? ANSI_PLAIN : book.style);
    if (raw !== null) book.style = p.end;
    return { raw, runs: p.runs, text: p.text };
  });
  const before = book.lines.length;
  book.lines.push(...added);
  const over = Math.max(0, book.lines.length - LOG_MAX_LINES);
  if (over) {
    book.lines.splice(0, over);
    book.dropped = true;
  }
  return { added: added.slice(Math.max(0, over - before)), removed: Math.min(over, before) };
};

/**
 * Starts the book again from one reply's lines (opening the card, Reload,
 * another container).
 * @param {LogBook} book
 * @param {readonly string[]} reply
 */
export const logStart = (book, reply) => {
  Object.assign(book, logBookNew());
  return logAppend(book, reply);
};

/**
 * Merges a followed reply onto the book: the longest overlap of the held
 * tail with the reply's start is already shown, the rest is appended. With
 * no overlap and a full reply of `tail` lines, more lines came than one
 * reply carries, and a gap marker goes before the new ones.
 *
 * A log of identical lines cannot be told apart: the overlap takes them as
 * shown, and the card grows only by lines that differ.
 * @param {LogBook} book
 * @param {readonly string[]} reply
 * @param {number} [tail] the lines a full reply carries
 */
export const logFollow = (book, reply, tail = LOG_TAIL) => {
  const tailHeld = reply.length ? book.lines.slice(-reply.length) : [];
  const overlap = logOverlap(
    tailHeld.map((l) => l.raw),
    reply,
  );
  const gap = overlap === 0 && reply.length >= tail && book.lines.length > 0;
  /** @type {(string | null)[]} */
  const raws = reply.slice(overlap);
  if (gap) raws.unshift(null);
  const out = logAppend(book, raws);
  if (out.added.length) book.grown = true;
  return { ...out, gap };
};

/**
 * The held lines that are the container's (the gap markers are not).
 * @param {LogBook} book
 */
export const logCount = (book) => book.lines.filter((l) => l.raw !== null).length;

/**
 * A count with a comma between thousands, whatever the browser's locale.
 * @param {number} n
 */
export const logThousands = (n) => String(Math.trunc(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

/**
 * What the card's title says of the lines shown.
 * @param {LogBook} book
 */
export const logTitleCount = (book) => {
  if (!book.grown) return 'last ' + LOG_TAIL + ' lines';
  const n = logThousands(logCount(book));
  return book.dropped ? 'last ' + n + ' lines' : n + ' lines since you opened it';
};

/**
 * The held lines as a download's plain text: no escape sequences, carriage
 * returns resolved, one line feed after each line.
 * @param {LogBook} book
 */
export const logPlainText = (book) => book.lines.map((l) => l.text + '\n').join('');

/**
 * A download's file name: the container's name (characters that do not
 * belong in a file name become "_"), a dash and the UTC time, ".log".
 * @param {string} name
 * @param {Date} when
 */
export const logFileName = (name, when) => {
  const safe = name.replace(/[^A-Za-z0-9_.-]/g, '_').replace(/^\.+/, '_') || 'container';
  // 2026-01-02T03:04:05.000Z as 20260102T030405Z.
  return safe + '-' + when.toISOString().replace(/[-:]|\.\d+/g, '') + '.log';
};
