// @ts-check
// A regular expression of the log search runs beside the page, in a worker:
// a pattern such as /(\w+\s?)+$/ can backtrack for minutes on one line, and
// on the page's own thread that froze the tab. Here: the worker's code (its
// script is built apart, from log_worker_main.js, and the page carries it
// as the text LOG_WORKER_SCRIPT), the messages between the page and the
// worker, the lines cut into pieces, and logSearcher, which hands the
// worker one piece at a time, drops answers a newer query or new lines made
// stale, and ends the worker when a piece takes longer than the deadline.
// No DOM: the worker and the timers are handed in.
import { logRanges } from './log_search.js';

/** @typedef {import('./schedule.js').Timers} Timers */
/**
 * One piece of work: the ranges of these lines under this pattern.
 * @typedef {{id: number, source: string, flags: string, lines: string[]}} LogAsk
 */
/**
 * The worker's answer to the ask of the same id: each line's ranges as
 * logRanges gives them, in order; null when the engine gave up on the
 * pattern (its backtracking outgrew the engine's stack). Asks count from 1:
 * the answer of id 0, unasked, says the worker has started.
 * @typedef {{id: number, hits: number[][] | null}} LogAnswer
 */
/**
 * A started worker, as the searcher uses it (a Worker is one).
 * @typedef {{postMessage: (ask: LogAsk) => void, terminate: () => void}} LogWorker
 */
/**
 * What a searcher works with, and tells. `T` is the caller's tag of a line.
 * @template T
 * @typedef {Object} LogSearchRule
 * @property {(answer: (a: LogAnswer) => void, broke: () => void) => LogWorker} spawn starts a worker whose answers go to `answer`, and whose failure (its script not loaded, or thrown) to `broke`; may throw
 * @property {Timers} timers
 * @property {number} deadline ms a piece may take
 * @property {(tag: T, hits: number[]) => void} hits a line's ranges, under the query now searched
 * @property {(why: string) => void} failed the query now searched gave up: nothing more is searched for it
 * @property {() => void} done nothing of the query now searched is left to answer
 */

export const LOG_TOO_SLOW = 'expression too slow';
export const LOG_NO_WORKER = 'regex search unavailable';
/**
 * Each piece must be answered within this many ms of the worker's time, or
 * the worker is ended. A worker's start (tens of ms, more on a loaded
 * machine) is not counted: a piece sent before it has started waits for it.
 */
export const LOG_WORKER_DEADLINE = 250;
/**
 * A piece holds at most this many lines and characters (one longer line
 * goes alone): a sound pattern answers a piece in a few ms, so only one
 * that backtracks without end meets the deadline, and a newer query waits
 * at most one piece.
 */
export const LOG_PIECE_LINES = 1000;
export const LOG_PIECE_CHARS = 65536;

/**
 * The worker's side: each ask answered with its lines' ranges under its
 * pattern (kept compiled while asks repeat it). It runs in the worker from
 * its text, so it may use nothing but logRanges and its argument.
 * @param {{onmessage: ((e: {data: LogAsk}) => void) | null, postMessage: (a: LogAnswer) => void}} scope
 */
export const logWorkerServe = (scope) => {
  let key = '';
  let re = /$^/g;
  scope.onmessage = (e) => {
    const ask = e.data;
    /** @type {number[][] | null} */
    let hits = null;
    try {
      if (key !== ask.flags + '/' + ask.source) {
        re = new RegExp(ask.source, ask.flags);
        key = ask.flags + '/' + ask.source;
      }
      hits = ask.lines.map((text) => logRanges(re, text));
    } catch {
      // The pattern does not compile, or the engine gave up: hits stays null.
    }
    scope.postMessage({ id: ask.id, hits });
  };
  scope.postMessage({ id: 0, hits: [] });
};

/**
 * Lines cut into pieces of at most `lines` lines and `chars` characters
 * (a longer line alone), as the ends of the pieces: [e0, e1, ...], the last
 * being texts.length.
 * @param {readonly string[]} texts
 * @param {number} lines
 * @param {number} chars
 */
export const logWorkerCut = (texts, lines, chars) => {
  /** @type {number[]} */
  const ends = [];
  let start = 0;
  let size = 0;
  for (let i = 0; i < texts.length; i++) {
    if (i > start && (i - start >= lines || size + texts[i].length > chars)) {
      ends.push(i);
      start = i;
      size = 0;
    }
    size += texts[i].length;
  }
  if (texts.length > start) ends.push(texts.length);
  return ends;
};

/**
 * @template T
 * @typedef {Object} LogSearcher
 * @property {(re: RegExp | null) => void} search a new query (null: none): what is out for an older one is stale, and its worker ended
 * @property {(tags: T[], texts: string[]) => void} add lines to search under the query (its hits tell each line's ranges by its tag)
 * @property {() => void} forget the lines given so far went away: their work is dropped, the query kept
 * @property {() => boolean} busy whether lines of the query are still to answer
 * @property {() => void} warm starts the worker ahead, while a regular expression is being typed
 */

/**
 * Searches lines with a regular expression in a worker, one piece at a
 * time. A piece not answered within the deadline (counted from the
 * worker's start, for one sent before) ends the worker and the
 * search: the query failed (LOG_TOO_SLOW), and lines given later are not
 * searched under it; the next query starts a fresh worker. A new query, or
 * forget, ends the worker if a piece is out, since its answer no longer
 * counts; answers of an ended worker never count.
 * @template T
 * @param {LogSearchRule<T>} rule
 * @returns {LogSearcher<T>}
 */
export const logSearcher = (rule) => {
  /** @type {LogWorker | null} */
  let worker = null;
  // Counts the workers started and ended: a callback of one that is no
  // longer the live one is not heard.
  let spawned = 0;
  /** @type {RegExp | null} */
  let re = null;
  let failure = '';
  /** @type {{tags: T[], texts: string[]}[]} */
  let queue = [];
  /** @type {{id: number, tags: T[]} | null} */
  let out = null;
  let asked = 0;
  let timer = 0;
  // Whether the live worker has said it started: the deadline of the piece
  // out runs from then.
  let ready = false;

  function end() {
    rule.timers.clearTimeout(timer);
    timer = 0;
    if (worker) worker.terminate();
    worker = null;
    spawned++;
    out = null;
  }
  /** @param {string} why */
  function fail(why) {
    end();
    queue = [];
    failure = why;
    rule.failed(why);
  }
  // A worker that breaks with nothing out (started ahead) is only ended:
  // the next piece starts another, and says so if that one fails too.
  function spawnWorker() {
    const mine = ++spawned;
    ready = false;
    return rule.spawn(
      (a) => {
        if (mine === spawned) answer(a);
      },
      () => {
        if (mine !== spawned) return;
        if (out) fail(LOG_NO_WORKER);
        else end();
      },
    );
  }
  function arm() {
    timer = rule.timers.setTimeout(() => fail(LOG_TOO_SLOW), rule.deadline);
  }
  /** @param {LogAnswer} a */
  function answer(a) {
    if (a.id === 0 && !ready) {
      ready = true;
      if (out) arm();
      return;
    }
    if (!out || a.id !== out.id) return;
    rule.timers.clearTimeout(timer);
    timer = 0;
    const tags = out.tags;
    out = null;
    const hits = a.hits;
    if (!hits) {
      fail(LOG_TOO_SLOW);
      return;
    }
    tags.forEach((tag, i) => rule.hits(tag, hits[i] || []));
    next();
  }
  function next() {
    if (out || failure || !re) return;
    const piece = queue.shift();
    if (!piece) {
      rule.done();
      return;
    }
    if (!worker) {
      try {
        worker = spawnWorker();
      } catch {
        fail(LOG_NO_WORKER);
        return;
      }
    }
    out = { id: ++asked, tags: piece.tags };
    worker.postMessage({ id: out.id, source: re.source, flags: re.flags, lines: piece.texts });
    if (ready) arm();
  }
  function drop() {
    queue = [];
    if (out) end();
  }

  return {
    search(q) {
      drop();
      re = q;
      failure = '';
    },
    add(tags, texts) {
      if (!re || failure) return;
      let start = 0;
      for (const stop of logWorkerCut(texts, LOG_PIECE_LINES, LOG_PIECE_CHARS)) {
        queue.push({ tags: tags.slice(start, stop), texts: texts.slice(start, stop) });
        start = stop;
      }
      next();
    },
    forget: drop,
    busy() {
      return !!out || queue.length > 0;
    },
    warm() {
      if (worker) return;
      try {
        worker = spawnWorker();
      } catch {
        worker = null;
      }
    },
  };
};
