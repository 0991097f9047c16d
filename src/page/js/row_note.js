// @ts-check
// The why of a row, without opening its card: from the facts the batch
// inspect gave for each listed container (restarts, memory kill, check,
// compose project) and what the timeline knows of its deaths, the short
// note under the row's state, whether the row needs attention beyond what
// its status text says, the key of the sort by restarts, and the exit code
// a crash loop's headline names once the engine's state has lost it.
// Pure: facts, timeline entries and the clock in; texts and numbers out.
import { logThousands } from './log_merge.js';
import { whyCut, whyEnded, whyFailing, whyKilled, whyLimit, whyLines, WHY_LOOP_MS, WHY_OOM } from './detail_why.js';

/** @typedef {import('./timeline.js').TimelineEntry} TimelineEntry */
/** @typedef {import('./replies.js').RowFacts} RowFacts */

/**
 * What the timeline knows of one container's latest deaths: the entry of
 * the run of deaths with one exit code that ends its history (its count,
 * first and last moment in ms, code), and whether the memory limit killed
 * it at its last death.
 * @typedef {TimelineEntry & {memory: boolean}} RowHistory
 */

// Longest check output a row quotes, in characters: a row has one line.
export const ROW_OUTPUT_MAX = 80;
// A memory kill comes as its own event a moment before the death it
// causes; events further apart than this are two stories.
const ROW_OOM_SLACK_MS = 10000;

/**
 * What the timeline knows of a container's latest deaths, or null when it
 * holds none of them.
 * @param {readonly TimelineEntry[]} entries timelineFold's entries, newest first
 * @param {string} id the container's id as the list gives it
 * @returns {RowHistory | null}
 */
export const rowHistory = (entries, id) => {
  /** @type {TimelineEntry | null} */
  let death = null;
  /** @type {TimelineEntry | null} */
  let oom = null;
  for (const t of entries) {
    // The list gives the full id, events its first 12 characters.
    if (!t.id || !id.startsWith(t.id)) continue;
    if (!death && t.kind === 'death') death = t;
    if (!oom && t.kind === 'memory') oom = t;
    if (death && oom) break;
  }
  if (!death) return null;
  return { ...death, memory: !!oom && Math.abs(death.last - oom.last) <= ROW_OOM_SLACK_MS };
};

/**
 * Whether the container is in a loop of restarts: the engine restarts it
 * under its policy and it is restarting, or running again for moments
 * (podman shows a crash loop as running, between two deaths).
 * @param {RowFacts} f
 * @param {number} now ms since the epoch
 */
export const rowLooping = (f, now) =>
  f.restart_count > 0 &&
  !!f.restart_policy &&
  f.restart_policy !== 'no' &&
  (f.status === 'restarting' || (f.status === 'running' && now - Date.parse(f.started_at) < WHY_LOOP_MS));

/**
 * Whether the memory limit killed the container at its last exit: the
 * engine said so, or the timeline holds the memory kill beside its last
 * death. An exit code of 137 alone is any SIGKILL, a plain kill among them.
 * @param {RowFacts} f
 * @param {RowHistory | null} history
 */
export const rowMemoryKilled = (f, history) => whyEnded(f.status) && (f.oom_killed || !!(history && history.memory));

/**
 * "in the last 5 minutes", the span from the first of the deaths to now;
 * "in the last 2 hours" past two hours.
 * @param {number} ms
 */
const rowLastSpan = (ms) => {
  const minutes = Math.max(1, Math.ceil(ms / 60000));
  return (
    'in the last ' +
    (minutes === 1 ? 'minute' : minutes < 120 ? minutes + ' minutes' : Math.ceil(minutes / 60) + ' hours')
  );
};

/**
 * What the check printed last, as a row quotes it: its first line with
 * text, escapes removed, white space folded, cut at ROW_OUTPUT_MAX.
 * @param {string} output
 */
export const rowOutput = (output) => whyCut(whyLines(output).find(Boolean) || '', ROW_OUTPUT_MAX);

/**
 * The note of a row in trouble, or empty: "restarted 12 times in the last
 * 5 minutes", "killed at its memory limit of 16 MiB", "unhealthy: db down".
 * A loop's span is said only where the timeline holds every one of its
 * restarts, so that the count and the span tell the same story.
 * @param {RowFacts} f
 * @param {RowHistory | null} history
 * @param {number} now ms since the epoch
 */
export const rowNote = (f, history, now) => {
  if (rowLooping(f, now)) {
    const n = f.restart_count;
    const span = history && history.count >= n ? ' ' + rowLastSpan(now - history.first) : '';
    return 'restarted ' + (n === 1 ? 'once' : logThousands(n) + ' times') + span;
  }
  const limit = whyLimit(f.memory);
  if (rowMemoryKilled(f, history)) return limit ? 'killed at its memory limit of ' + limit : WHY_OOM;
  // podman 4.3.1 reports no memory kill at all, neither in its state nor
  // as an event: a SIGKILL beside a limit is said as what it is, as the
  // details card says it, without claiming which of the two it was.
  if (f.status === 'exited' && f.exit_code === 137 && limit) return whyKilled(9, limit);
  if (f.health === 'unhealthy' && (f.status === 'running' || f.status === 'paused')) {
    return 'unhealthy: ' + (rowOutput(f.output) || whyFailing(f.failing_streak));
  }
  return '';
};

/**
 * Whether the facts show trouble the status text hides: a crash loop that
 * podman lists as running, or a memory kill (its 137 reads as a normal
 * stop). The rest of what needs attention comes from the status text.
 * @param {RowFacts | undefined} f
 * @param {RowHistory | null} history
 * @param {number} now
 */
export const rowNeedsAttention = (f, history, now) => {
  if (!f) return false;
  return rowLooping(f, now) || rowMemoryKilled(f, history);
};

/**
 * A row's key in the sort by restarts: its restart count, or null while
 * the facts have not come (such rows go last both ways).
 * @param {RowFacts | undefined} f
 * @returns {number | null}
 */
export const rowRestarts = (f) => (f ? f.restart_count : null);

/**
 * The last exit a crash loop's headline names: the engine's own where its
 * state keeps a code (Docker Engine's "restarting"), else the latest death
 * of the timeline, since podman shows the loop as running with exit code
 * 0, and so does Docker Engine once the container runs again. Null when
 * neither knows.
 * @param {{exit_code: number, finished_at: string}} state the engine's state
 * @param {RowHistory | null} history
 * @returns {{code: number, at: string} | null} at: RFC 3339, or empty
 */
export const rowLastExit = (state, history) =>
  state.exit_code
    ? { code: state.exit_code, at: state.finished_at }
    : history && history.code >= 0
      ? { code: history.code, at: new Date(history.last).toISOString() }
      : null;

// Live mode asks for the facts at most this often: an engine's inspect of
// every container costs more than its listing.
export const ROW_FACTS_EVERY_MS = 30000;
// Most ids one batch asks for: the program takes as many in one request,
// and the address stays short enough for every web server.
export const ROW_BATCH_MAX = 256;
// The ids travel as the engines' short ids, which both accept.
export const ROW_SHORT_ID = 12;

/**
 * Whether a list's refresh asks for the facts again: always when the user
 * asked for the list (a manual refresh, the first list), else once
 * ROW_FACTS_EVERY_MS have passed since the last time it asked.
 * @param {number | null} last when the facts were last asked for, ms; null for never
 * @param {number} now
 * @param {boolean} manual
 */
export const rowFactsDue = (last, now, manual) => manual || last === null || now - last >= ROW_FACTS_EVERY_MS;

/**
 * The ids of the listed containers as the batches ask for them: short,
 * at most ROW_BATCH_MAX to a batch, in the list's order.
 * @param {readonly string[]} ids
 * @returns {string[][]}
 */
export const rowBatches = (ids) => {
  /** @type {string[][]} */
  const out = [];
  for (let i = 0; i < ids.length; i += ROW_BATCH_MAX) {
    out.push(ids.slice(i, i + ROW_BATCH_MAX).map((id) => id.slice(0, ROW_SHORT_ID)));
  }
  return out;
};
