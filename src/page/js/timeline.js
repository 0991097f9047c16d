// @ts-check
// What happened, from an events reply: a crash loop's deaths folded into
// one entry, the words of each entry, which entries the node's timeline
// keeps, the title of the logs before a death, the window of those logs,
// and how far back Docker Engine's window reached, the Events card's head.
// No DOM.
import { logThousands } from './log_merge.js';
import { WHY_OOM } from './detail_why.js';

/** @typedef {import('./replies.js').EngineEvent} EngineEvent */
/**
 * One entry of a timeline, newest first: an event, or a run of deaths of
 * one container with one exit code (count > 1, from `first` to `last`, in
 * milliseconds since 1970). `code` is -1 where the event has none.
 * @typedef {Object} TimelineEntry
 * @property {string} id
 * @property {string} name
 * @property {string} action
 * @property {number} code
 * @property {string} health
 * @property {number} count
 * @property {number} first
 * @property {number} last
 * @property {'death' | 'health' | 'memory' | 'kill' | 'restart' | 'other'} kind
 * @property {boolean} recorded every event of it came from the recorder's
 *   record: the engine had forgotten it
 */

/** The windows the timelines ask for, in seconds back from now. */
export const TIMELINE_DAY = 86400;
export const TIMELINE_HOUR = 3600;

// podman's steps that say nothing a person acts on: init, cleanup (both
// also between two runs of a crash loop), exec and exec_create,
// exec_start, exec_die, exec_died.
const QUIET = /^(init|cleanup|exec|exec_(create|start|die|died))$/;

// The kind of each action the timelines tell apart; any other action is of
// the kind 'other'.
/** @type {Map<string, TimelineEntry['kind']>} */
const KINDS = new Map([
  ['die', 'death'],
  ['health_status', 'health'],
  ['oom', 'memory'],
  ['kill', 'kill'],
  ['restart', 'restart'],
]);
// The words of the kinds that say nothing more than what happened.
/** @type {Partial<Record<TimelineEntry['kind'], string>>} */
const WORDS = { memory: WHY_OOM, kill: 'was killed', restart: 'restarted' };

/**
 * The entries of the events (newest first, as the reply gives them): per
 * container, deaths with the same exit code one after the other, with only
 * the loop's own steps between them, become one entry; those steps inside a
 * run go with it, and podman's quiet steps go everywhere. Entries come
 * newest first, by their latest moment.
 * @param {readonly EngineEvent[]} events
 * @returns {TimelineEntry[]}
 */
export const timelineFold = (events) => {
  /** @type {TimelineEntry[]} */
  const out = [];
  // Steps folded into a run after they were listed.
  /** @type {Set<TimelineEntry>} */
  const folded = new Set();
  // Per container: its open run of deaths (an entry of out) first, then
  // the loop's steps seen since that run's oldest death.
  /** @type {Map<string, TimelineEntry[]>} */
  const open = new Map();
  for (const e of events) {
    const action = e.action;
    const recorded = e.recorded === true;
    if (QUIET.test(action)) continue;
    const at = Date.parse(e.time);
    const code = typeof e.exit_code === 'number' ? e.exit_code : -1;
    const run = open.get(e.id);
    const deaths = run && run[0];
    if (action === 'die' && deaths && deaths.code === code) {
      deaths.count++;
      deaths.first = at;
      deaths.recorded &&= recorded;
      for (const step of run.splice(1)) folded.add(step);
      continue;
    }
    /** @type {TimelineEntry} */
    const entry = {
      id: e.id,
      name: e.name,
      action,
      code,
      health: e.health || '',
      count: 1,
      first: at,
      last: at,
      kind: KINDS.get(action) || 'other',
      recorded,
    };
    out.push(entry);
    if (action === 'die') open.set(e.id, [entry]);
    // The engine's steps between two runs of a crash loop: a death folds
    // into the run after it across these.
    else if (run && (action === 'start' || action === 'restart')) run.push(entry);
    else open.delete(e.id);
  }
  return folded.size ? out.filter((t) => !folded.has(t)) : out;
};

/**
 * A moment as the browser's clock shows it: "10:09:12", or "10:09" without
 * seconds. toTimeString begins with the local time as "HH:mm:ss" in every
 * browser: the language defines that form.
 * @param {number} ms
 * @param {boolean} [seconds]
 */
export const timelineClock = (ms, seconds = true) => new Date(ms).toTimeString().slice(0, seconds ? 8 : 5);

/**
 * When an entry happened: " at 10:09:12" for one moment, " between 10:02
 * and 10:09" for a run; a run within one minute keeps its seconds
 * (" between 10:09:02 and 10:09:52"), and one within one second is a moment.
 * @param {TimelineEntry} t
 */
const timelineWhen = (t) => {
  const last = timelineClock(t.last);
  if (t.count < 2 || timelineClock(t.first) === last) return ' at ' + last;
  const seconds = timelineClock(t.first, false) === timelineClock(t.last, false);
  return ' between ' + timelineClock(t.first, seconds) + ' and ' + timelineClock(t.last, seconds);
};

/**
 * What an entry says, without the container's name: "died with code 3
 * ×240 between 10:02 and 10:09", "died with code 3 at 10:09:12", "health:
 * unhealthy at 10:09:12", "killed for want of memory at 10:09:12"; an
 * entry the engine had forgotten ends with " (from the record)".
 * @param {TimelineEntry} t
 */
export const timelineText = (t) =>
  (t.kind === 'death'
    ? 'died' + (t.code >= 0 ? ' with code ' + t.code : '') + (t.count > 1 ? ' \u00d7' + t.count : '')
    : t.kind === 'health'
      ? 'health: ' + (t.health || 'unknown')
      : WORDS[t.kind] || t.action) +
  timelineWhen(t) +
  (t.recorded ? ' (from the record)' : '');

/**
 * The entries the node's timeline shows: deaths, memory kills, kills,
 * restarts and health changes, of the containers whose name holds the
 * list's search (any case; an empty search keeps all).
 * @param {readonly TimelineEntry[]} entries
 * @param {string} search
 */
export const timelineNode = (entries, search) => {
  const q = search.trim().toLowerCase();
  // Every name holds the empty search.
  return entries.filter((t) => t.kind !== 'other' && t.name.toLowerCase().includes(q));
};

/**
 * The logs before a death: the window's end, one second after the moment
 * (Unix seconds), and the log card's title, "Logs — crash, before it died
 * at 10:09:12 (code 3)". For a run, its latest death.
 * @param {TimelineEntry} t
 * @returns {{until: number, title: string}}
 */
export const timelineLogsBefore = (t) => ({
  until: Math.floor(t.last / 1000) + 1,
  title:
    'Logs \u2014 ' +
    t.name +
    ', before it died at ' +
    timelineClock(t.last) +
    (t.code >= 0 ? ' (code ' + t.code + ')' : ''),
});

/**
 * What to say of Docker Engine's window: it keeps only its latest events,
 * so when the oldest one given is later than the window asked for, the
 * engine's window reached back only that far, and no recorder keeps what
 * it forgets: how many minutes (rounded, at least 1) up to the reply's
 * `until` it remembers. Empty where the node keeps a record (the reply's
 * `recorder`), for podman (a runtime whose file name holds "podman"), for
 * a window that was whole, and when there are no events.
 * @param {string} bin the runtime's path, as the list reply gives it
 * @param {readonly EngineEvent[]} events newest first
 * @param {{since: string, until: string, recorder: boolean}} reply the
 *   reply's window (RFC 3339), and whether it says the node keeps a record
 */
export const timelineWindowNote = (bin, events, reply) => {
  if (reply.recorder || !bin || /podman[^/]*$/.test(bin) || !events.length) return '';
  const oldest = Date.parse(events[events.length - 1].time);
  // Within a minute of the start: the window was whole.
  if (!(oldest - Date.parse(reply.since) > 60000)) return '';
  const minutes = Math.max(1, Math.round((Date.parse(reply.until) - oldest) / 60000));
  return (
    'Docker Engine keeps only its latest events in memory: these reach back to ' +
    timelineClock(oldest) +
    '. No recorder runs on this node: the engine remembers about ' +
    minutes +
    ' minute' +
    (minutes === 1 ? '.' : 's.')
  );
};

/**
 * The Events card's head: how many events the reply was cut to, when the
 * program left older ones out (`more`), and Docker Engine's short window
 * where no recorder runs. A cut reply holds exactly the program's cap of
 * events, so the number comes from the reply, never a copy of the
 * program's cap.
 * @param {string} bin the runtime's path, as the list reply gives it
 * @param {readonly EngineEvent[]} events newest first
 * @param {{since: string, until: string, more: boolean, recorder: boolean}} reply
 *   the reply's window, whether it was cut, whether the node keeps a record
 */
export const timelineHead = (bin, events, reply) =>
  [reply.more ? 'The newest ' + logThousands(events.length) + ' events.' : '', timelineWindowNote(bin, events, reply)]
    .filter(Boolean)
    .join(' ');
