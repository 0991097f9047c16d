// @ts-check
// Search in the log card: the query (a literal, or /regex/), the matches of
// one line as ranges of its text, the next and previous match for Enter and
// Shift+Enter, and a line's runs cut where its marks begin and end. No DOM.

/** @typedef {import('./ansi.js').AnsiRun} AnsiRun */
/**
 * A query ready to run: a global, case-insensitive pattern, or none (an
 * empty query, or a regular expression that does not compile, whose error
 * says so). A literal one is text escaped: with no quantifier or
 * alternative it cannot backtrack, and costs at most the line's length
 * times its own, so the page may run it itself; any other runs in the
 * search's worker (log_worker.js).
 * @typedef {{re: RegExp | null, error: string, literal: boolean}} LogQuery
 */
/** @typedef {{runs: AnsiRun[], mark: boolean}} LogPiece */

export const LOG_BAD_REGEX = 'invalid regular expression';

/**
 * A query as typed: text between two slashes is a regular expression; any
 * other text is found literally. Both ignore case.
 * @param {string} q
 * @returns {LogQuery}
 */
export const logQuery = (q) => {
  const slashed = /^\/(.+)\/$/.exec(q);
  /** @type {RegExp | null} */
  let re = null;
  let error = '';
  try {
    // Escaped, a literal always compiles.
    if (q) re = new RegExp(slashed ? slashed[1] : q.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&'), 'gi');
  } catch {
    error = LOG_BAD_REGEX;
  }
  return { re, error, literal: !slashed };
};

/**
 * Where `re` matches in `text`, as start and end pairs one after the other
 * ([s0, e0, s1, e1, ...]), in order and apart. A pattern that also
 * matches empty text (such as x*) marks only its matches that hold text.
 * @param {RegExp} re global
 * @param {string} text
 */
export const logRanges = (re, text) => {
  /** @type {number[]} */
  const out = [];
  re.lastIndex = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    const end = m.index + m[0].length;
    if (end > m.index) out.push(m.index, end);
    else re.lastIndex = end + 1;
    if (re.lastIndex > text.length) break;
  }
  return out;
};

/**
 * The match after (dir 1) or before (dir -1) match `k` of line `line`,
 * given how many matches each line has; past the last it wraps to the
 * first and back. From no match (null) it goes to the first, or the last.
 * Null when nothing matches.
 * @param {readonly number[]} counts
 * @param {{line: number, k: number} | null} at
 * @param {1 | -1} dir
 * @returns {{line: number, k: number} | null}
 */
export const logStep = (counts, at, dir) => {
  const n = counts.length;
  let line = at ? at.line : dir > 0 ? -1 : n;
  if (at) {
    const k = at.k + dir;
    if (line >= 0 && line < n && k >= 0 && k < counts[line]) return { line, k };
  }
  for (let step = 0; step < n; step++) {
    line = (line + dir + n) % n;
    if (counts[line] > 0) return { line, k: dir > 0 ? 0 : counts[line] - 1 };
  }
  return null;
};

/**
 * A line's runs cut at its match ranges: pieces outside a match and pieces
 * that are one match each (mark), in order. The k-th marked piece is the
 * line's k-th match.
 * @param {readonly AnsiRun[]} runs
 * @param {readonly number[]} ranges as logRanges gives them
 * @returns {LogPiece[]}
 */
export const logPieces = (runs, ranges) => {
  /** @type {LogPiece[]} */
  const out = [];
  let ri = 0;
  let off = 0;
  let pos = 0;
  /** @param {number} to */
  const take = (to) => {
    /** @type {AnsiRun[]} */
    const taken = [];
    while (pos < to && ri < runs.length) {
      const run = runs[ri];
      const runEnd = off + run.text.length;
      const end = Math.min(to, runEnd);
      if (end > pos) taken.push({ text: run.text.slice(pos - off, end - off), style: run.style });
      pos = end;
      if (pos >= runEnd) {
        off = runEnd;
        ri++;
      }
    }
    return taken;
  };
  for (let i = 0; i + 1 < ranges.length; i += 2) {
    if (ranges[i] > pos) out.push({ runs: take(ranges[i]), mark: false });
    out.push({ runs: take(ranges[i + 1]), mark: true });
  }
  const rest = take(Infinity);
  if (rest.length) out.push({ runs: rest, mark: false });
  return out;
};
