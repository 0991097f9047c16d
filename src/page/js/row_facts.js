// @ts-check
// What the rows action told of the listed containers (restarts, memory
// kill, health, compose project), asked for after a list when it is due:
// on every refresh the user asks for, and at most every 30 s in Live mode.
// The first rows are never kept waiting: the facts come after the list and
// the table draws them when they do. The timeline the Events card last
// fetched tells the spans of the loops. This part alone holds them.
import { str } from './replies.js';
import {
  rowFactsDue,
  rowBatches,
  rowHistory,
  rowNote,
  rowNeedsAttention,
  rowRestarts,
  ROW_SHORT_ID,
} from './row_note.js';
import { timelineFold } from './timeline.js';
import { PAGE_TIMERS } from './helpers.js';
import { rowsRequest } from './requests.js';

/** @import { RowFacts, EngineEvent } from './replies.js' */
/** @import { RowHistory } from './row_note.js' */
/** @import { TimelineEntry } from './timeline.js' */

const facts = {
  /** @type {Map<string, RowFacts>} by full id */
  byId: new Map(),
  /** @type {number | null} when they were last asked for, ms */
  last: null,
  // The number of the last round asked; an older round's replies are late.
  round: 0,
  /** @type {TimelineEntry[]} the node's last timeline, newest first */
  timeline: [],
};

// What the table does when facts come; start-up hands it over.
let factsCame = () => {};

/**
 * What is done when facts come, handed over once at start-up.
 * @param {() => void} came
 */
export const factsOnCome = (came) => {
  factsCame = came;
};

/**
 * What the last timeline knows of a container's latest deaths.
 * @param {string} id its full id
 * @returns {RowHistory | null}
 */
export const factsHistory = (id) => (facts.timeline.length ? rowHistory(facts.timeline, id) : null);

/**
 * The node's timeline, whenever the Events card fetched it.
 * @param {readonly EngineEvent[]} events newest first
 */
export const factsTimeline = (events) => {
  facts.timeline = timelineFold(events);
  factsCame();
};

/**
 * Asks for the facts of the listed containers when they are due: always
 * for a manual refresh, else at most every ROW_FACTS_EVERY_MS. One request
 * (one engine command) per batch of 256, one after the other; each reply
 * is drawn as it comes, and only the newest round's replies are taken.
 * @param {readonly string[]} ids the list's full ids
 * @param {boolean} manual
 */
export const factsAsk = (ids, manual) => {
  const now = PAGE_TIMERS.now();
  if (!ids.length || !rowFactsDue(facts.last, now, manual)) return;
  facts.last = now;
  const round = ++facts.round;
  const byId = facts.byId;
  // The list gives the engines' short ids, a reply the full ones: a reply's
  // row goes to the listed id its own begins with.
  /** @type {Map<string, string>} */
  const listed = new Map(ids.map((id) => [id.slice(0, ROW_SHORT_ID), id]));
  // Containers gone from the list lose their facts.
  for (const id of byId.keys()) if (listed.get(id.slice(0, ROW_SHORT_ID)) !== id) byId.delete(id);
  // One batch at a time: each is an engine command that describes 256
  // containers, and a node of thousands would otherwise run them all at
  // once. A newer round stops an older one's next batch.
  const batches = rowBatches(ids);
  /** @param {number} at */
  const ask = (at) => {
    if (at >= batches.length || round !== facts.round) return;
    rowsRequest(batches[at])
      .then((j) => {
        if (round !== facts.round || !j || j.ok !== true || !Array.isArray(j.rows)) return;
        for (const f of j.rows) {
          const full = str(f.id);
          const id = listed.get(full.slice(0, ROW_SHORT_ID));
          if (id && full.startsWith(id)) byId.set(id, f);
        }
        factsCame();
      })
      // A failed batch leaves its rows as the list drew them.
      .catch(() => {})
      .then(() => ask(at + 1));
  };
  ask(0);
};

/**
 * What the facts add to a listed container's row: its note, its compose
 * project, its restart count (null until the facts came), and whether it
 * needs attention, given what its status text says.
 * @param {string} id its full id
 * @param {boolean} statusAttention whether its status text says it needs attention
 * @param {number} now
 * @returns {{why: string, project: string, restarts: number | null, attn: boolean}}
 */
export const rowFacts = (id, statusAttention, now) => {
  const f = facts.byId.get(id);
  const history = f ? factsHistory(id) : null;
  return {
    why: f ? rowNote(f, history, now) : '',
    project: f ? f.project : '',
    restarts: rowRestarts(f),
    attn: statusAttention || rowNeedsAttention(f, history, now),
  };
};
