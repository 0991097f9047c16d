// The why of a row from the batch inspect's facts and the timeline: the
// note for each kind of trouble as a table, what needs attention beyond
// the status text, the restarts key, and the last exit a crash loop's
// headline names. The facts are those of a container running healthy for
// three hours, changed per row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  rowNote,
  rowHistory,
  rowNeedsAttention,
  rowRestarts,
  rowLastExit,
  rowOutput,
  ROW_OUTPUT_MAX,
  rowFactsDue,
  rowBatches,
  ROW_BATCH_MAX,
} from '../../src/page/js/row_note.js';
import { timelineFold } from '../../src/page/js/timeline.js';

const NOW = Date.parse('2026-12-13T12:00:00.000Z');
const ago = (ms) => new Date(NOW - ms).toISOString();
const MIB = 1024 * 1024;
const ID = 'c0ffee123456' + 'a'.repeat(52);

const facts = (change = {}) => ({
  id: ID,
  name: 'api',
  status: 'running',
  exit_code: 0,
  oom_killed: false,
  restart_count: 0,
  restart_policy: 'no',
  started_at: ago(3 * 3600e3),
  finished_at: '',
  memory: 0,
  health: '',
  failing_streak: 0,
  output: '',
  project: '',
  service: '',
  ...change,
});

// Events as the reply gives them, newest first, for the container above.
const ev = (msAgo, action, extra = {}) => ({ time: ago(msAgo), id: ID.slice(0, 12), name: 'api', action, ...extra });
// podman's crash loop: 12 deaths with code 3, two seconds apart, each
// followed by its restart, the last death 2 s ago.
const loopEvents = [];
for (let i = 0; i < 12; i++) {
  loopEvents.push(ev(2e3 + i * 20e3 - 1e3, 'start'));
  loopEvents.push(ev(2e3 + i * 20e3, 'die', { exit_code: 3 }));
}
const loop = rowHistory(timelineFold(loopEvents), ID);
// The same loop as far as a timeline that reached back 5 deaths knows it.
const shortLoop = rowHistory(timelineFold(loopEvents.slice(0, 10)), ID);
const oomKill = rowHistory(timelineFold([ev(60e3, 'die', { exit_code: 137 }), ev(60.2e3, 'oom')]), ID);
const plainKill = rowHistory(timelineFold([ev(60e3, 'die', { exit_code: 137 }), ev(60.1e3, 'kill')]), ID);
const oldOom = rowHistory(timelineFold([ev(60e3, 'die', { exit_code: 137 }), ev(3600e3, 'oom')]), ID);

// [what, facts, history, note, needs attention beyond the status text]
const CASES = [
  ['healthy and running', {}, null, '', false],
  [
    'podman crash loop: running for a second, timeline holds every restart',
    { restart_count: 12, restart_policy: 'always', started_at: ago(1e3) },
    loop,
    'restarted 12 times in the last 4 minutes',
    true,
  ],
  [
    'crash loop the timeline does not know',
    { restart_count: 12, restart_policy: 'always', started_at: ago(1e3) },
    null,
    'restarted 12 times',
    true,
  ],
  [
    'crash loop older than the timeline reaches: no span',
    { restart_count: 12, restart_policy: 'always', started_at: ago(1e3) },
    shortLoop,
    'restarted 12 times',
    true,
  ],
  [
    'Docker Engine restarting, thousands',
    { status: 'restarting', exit_code: 3, restart_count: 1116, restart_policy: 'always', started_at: ago(5e3) },
    null,
    'restarted 1,116 times',
    true,
  ],
  [
    'one restart',
    { status: 'restarting', restart_count: 1, restart_policy: 'on-failure' },
    null,
    'restarted once',
    true,
  ],
  [
    'restarted long ago and running since: no loop',
    { restart_count: 3, restart_policy: 'always', started_at: ago(3600e3) },
    null,
    '',
    false,
  ],
  ['restarts by hand under policy no: no loop', { restart_count: 4, started_at: ago(1e3) }, null, '', false],
  [
    'memory kill the engine reported',
    { status: 'exited', exit_code: 137, oom_killed: true, memory: 16 * MIB, finished_at: ago(60e3) },
    null,
    'killed at its memory limit of 16 MiB',
    true,
  ],
  [
    'memory kill podman leaves out of its state, in the timeline',
    { status: 'exited', exit_code: 137, memory: 16 * MIB, finished_at: ago(60e3) },
    oomKill,
    'killed at its memory limit of 16 MiB',
    true,
  ],
  [
    'memory kill without a limit',
    { status: 'exited', exit_code: 137, oom_killed: true },
    null,
    'killed for want of memory',
    true,
  ],
  [
    'plain kill of a container with a limit: the facts, no memory kill claimed',
    { status: 'exited', exit_code: 137, memory: 16 * MIB, finished_at: ago(60e3) },
    plainKill,
    'killed (SIGKILL); its memory limit is 16 MiB',
    false,
  ],
  [
    'an old memory kill is not this death',
    { status: 'exited', exit_code: 137, memory: 16 * MIB, finished_at: ago(60e3) },
    oldOom,
    'killed (SIGKILL); its memory limit is 16 MiB',
    false,
  ],
  ['plain kill without a limit', { status: 'exited', exit_code: 137 }, plainKill, '', false],
  [
    'unhealthy: the first line of its output',
    { health: 'unhealthy', failing_streak: 5, output: '\x1b[31mdb down\x1b[0m\n  retrying\n' },
    null,
    'unhealthy: db down',
    false,
  ],
  [
    'unhealthy, output blank',
    { health: 'unhealthy', failing_streak: 5, output: ' \n' },
    null,
    'unhealthy: 5 failed checks in a row',
    false,
  ],
  ['unhealthy word kept after it exited', { status: 'exited', health: 'unhealthy', output: 'x' }, null, '', false],
];

test('the note of a row and whether it needs attention', () => {
  for (const [what, change, history, note, attention] of CASES) {
    const f = facts(change);
    assert.equal(rowNote(f, history, NOW), note, what);
    assert.equal(rowNeedsAttention(f, history, NOW), attention, what);
  }
  assert.equal(rowNeedsAttention(undefined, null, NOW), false, 'no facts yet');
});

test('the timeline of a container: its latest run of deaths and a memory kill beside it', () => {
  assert.deepEqual(loop, {
    id: ID.slice(0, 12),
    name: 'api',
    action: 'die',
    code: 3,
    health: '',
    count: 12,
    first: NOW - 2e3 - 11 * 20e3,
    last: NOW - 2e3,
    kind: 'death',
    recorded: false,
    memory: false,
  });
  assert.equal(oomKill.memory, true);
  assert.equal(rowHistory(timelineFold(loopEvents), 'ffffffffffff' + ID.slice(12)), null, 'another container');
  assert.equal(rowHistory(timelineFold([ev(1e3, 'start')]), ID), null, 'no death');
});

test('a check output cut to one line', () => {
  assert.equal(rowOutput(''), '');
  assert.equal(rowOutput('\n\n  db   down \t now\nmore'), 'db down now');
  const long = rowOutput('x'.repeat(ROW_OUTPUT_MAX + 10));
  assert.equal(long, 'x'.repeat(ROW_OUTPUT_MAX - 1) + '\u2026');
  assert.equal(rowOutput('x'.repeat(ROW_OUTPUT_MAX)), 'x'.repeat(ROW_OUTPUT_MAX));
});

test('the sort by restarts: the count, and rows without facts apart', () => {
  assert.equal(rowRestarts(facts({ restart_count: 7 })), 7);
  assert.equal(rowRestarts(facts()), 0);
  assert.equal(rowRestarts(undefined), null);
});

test('the last exit of a crash loop: the engine state first, else the latest death', () => {
  const finished = ago(2e3);
  assert.deepEqual(rowLastExit({ exit_code: 3, finished_at: finished }, null), { code: 3, at: finished });
  assert.deepEqual(rowLastExit({ exit_code: 0, finished_at: '' }, loop), { code: 3, at: ago(2e3) });
  assert.equal(rowLastExit({ exit_code: 0, finished_at: '' }, null), null);
  const noCode = rowHistory(timelineFold([ev(1e3, 'die')]), ID);
  assert.equal(rowLastExit({ exit_code: 0, finished_at: '' }, noCode), null);
});

test('when a refresh asks for the facts again', () => {
  const DUE = [
    [null, 0, false, true, 'never asked'],
    [NOW - 29999, NOW, false, false, 'live, within 30 s'],
    [NOW - 30000, NOW, false, true, 'live, 30 s on'],
    [NOW - 1000, NOW, true, true, 'a manual refresh'],
  ];
  for (const [last, now, manual, due, what] of DUE) assert.equal(rowFactsDue(last, now, manual), due, what);
});

test('the ids cut into batches of short ids', () => {
  assert.deepEqual(rowBatches([]), []);
  assert.deepEqual(rowBatches([ID, 'web']), [[ID.slice(0, 12), 'web']]);
  const many = Array.from({ length: 2 * ROW_BATCH_MAX + 1 }, (_, i) => String(i).padStart(64, 'f'));
  const batches = rowBatches(many);
  assert.deepEqual(
    batches.map((b) => b.length),
    [ROW_BATCH_MAX, ROW_BATCH_MAX, 1],
  );
  assert.equal(batches[2][0], many[2 * ROW_BATCH_MAX].slice(0, 12));
});
