// The timelines: a crash loop folded, what each entry says, the node's
// choice of entries, the logs before a death, Docker Engine's window and
// the Events card's head.
process.env.TZ = 'UTC';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  timelineFold,
  timelineText,
  timelineNode,
  timelineLogsBefore,
  timelineWindowNote,
  timelineHead,
} from '../../src/page/js/timeline.js';

const ID = 'a6b6cb52ce46';
/** An event of the container crash at 10:mm:ss. */
function ev(action, mmss, more = {}) {
  return { time: `2026-12-13T10:${mmss}.250Z`, id: ID, name: 'crash', action, ...more };
}

test('a crash loop folds into one entry per run of one exit code, newest first', () => {
  // Newest first, as the reply gives them: podman's loop (died, restart,
  // init, start) under 3, then one death under 1, a start, and its creation.
  const events = [
    ev('start', '09:13'),
    ev('die', '09:12', { exit_code: 3 }),
    ev('start', '09:11'),
    ev('init', '09:11'),
    ev('restart', '09:10'),
    ev('die', '09:10', { exit_code: 3 }),
    ev('start', '05:00'),
    ev('restart', '04:59'),
    ev('die', '02:00', { exit_code: 3 }),
    ev('start', '01:59'),
    ev('die', '01:00', { exit_code: 1 }),
    ev('health_status', '00:30', { health: 'unhealthy' }),
    ev('start', '00:01'),
    ev('create', '00:00'),
  ];
  const got = timelineFold(events).map((t) => [t.action, t.count, timelineText(t)]);
  assert.deepEqual(got, [
    ['start', 1, 'start at 10:09:13'],
    ['die', 3, 'died with code 3 \u00d73 between 10:02 and 10:09'],
    ['start', 1, 'start at 10:01:59'],
    ['die', 1, 'died with code 1 at 10:01:00'],
    ['health_status', 1, 'health: unhealthy at 10:00:30'],
    ['start', 1, 'start at 10:00:01'],
    ['create', 1, 'create at 10:00:00'],
  ]);
});

test("a run's span: minutes, seconds within one minute, a moment within one second", () => {
  const run = (newest, oldest) =>
    timelineText(timelineFold([ev('die', newest, { exit_code: 3 }), ev('die', oldest, { exit_code: 3 })])[0]);
  const cases = [
    ['09:12', '02:00', 'died with code 3 \u00d72 between 10:02 and 10:09'],
    ['09:00', '08:59', 'died with code 3 \u00d72 between 10:08 and 10:09'],
    ['09:52', '09:02', 'died with code 3 \u00d72 between 10:09:02 and 10:09:52'],
    ['09:12', '09:12', 'died with code 3 \u00d72 at 10:09:12'],
  ];
  for (const [newest, oldest, want] of cases) assert.equal(run(newest, oldest), want, `${oldest}..${newest}`);
});

test('runs are per container: two loops interleaved fold apart; a kill ends a run', () => {
  const other = (action, mmss, more = {}) => ({ ...ev(action, mmss, more), id: 'bbbbbbbbbbbb', name: 'web' });
  const events = [
    ev('die', '09:00', { exit_code: 3 }),
    other('die', '08:30', { exit_code: 2 }),
    ev('start', '08:01'),
    ev('die', '08:00', { exit_code: 3 }),
    other('die', '07:30', { exit_code: 2 }),
    ev('die', '07:00', { exit_code: 137 }),
    ev('kill', '06:59'),
    ev('die', '06:00', { exit_code: 137 }),
    ev('oom', '05:59'),
    ev('die', '05:00', { exit_code: 137 }),
  ];
  const got = timelineFold(events).map((t) => `${t.name}: ${timelineText(t)}`);
  assert.deepEqual(got, [
    'crash: died with code 3 \u00d72 between 10:08 and 10:09',
    'web: died with code 2 \u00d72 between 10:07 and 10:08',
    'crash: died with code 137 at 10:07:00',
    'crash: was killed at 10:06:59',
    'crash: died with code 137 at 10:06:00',
    'crash: killed for want of memory at 10:05:59',
    'crash: died with code 137 at 10:05:00',
  ]);
});

test('the node keeps deaths, memory kills, kills, restarts and health, narrowed by the search', () => {
  const entries = timelineFold([
    ev('start', '09:00'),
    { ...ev('die', '08:00', { exit_code: 3 }), name: 'Crash-Web' },
    ev('restart', '07:00'),
    ev('health_status', '06:00', { health: 'healthy' }),
    ev('destroy', '05:00'),
    ev('oom', '04:00'),
    ev('kill', '03:00'),
    { ...ev('die', '02:00'), exit_code: undefined },
  ]);
  const kinds = (search) => timelineNode(entries, search).map((t) => t.kind);
  assert.deepEqual(kinds(''), ['death', 'restart', 'health', 'memory', 'kill', 'death']);
  assert.deepEqual(kinds('  web '), ['death']);
  assert.deepEqual(kinds('nothing'), []);
  assert.equal(timelineText(timelineNode(entries, '').at(-1)), 'died at 10:02:00');
});

test('the logs before a death end one second after it; the title names it', () => {
  const [run] = timelineFold([ev('die', '09:12', { exit_code: 3 }), ev('die', '02:00', { exit_code: 3 })]);
  assert.deepEqual(timelineLogsBefore(run), {
    until: Date.parse('2026-12-13T10:09:12Z') / 1000 + 1,
    title: 'Logs \u2014 crash, before it died at 10:09:12 (code 3)',
  });
  const [plain] = timelineFold([ev('die', '00:00')]);
  assert.equal(timelineLogsBefore(plain).title, 'Logs \u2014 crash, before it died at 10:00:00');
});

const UNTIL = '2026-12-13T10:09:30Z';
const SHORT_WINDOW =
  'Docker Engine keeps only its latest events in memory: these reach back to 10:05:00. ' +
  'No recorder runs on this node: the engine remembers about 4 minutes.';

test("Docker Engine's window: said when it reached less far back than asked and no recorder runs", () => {
  const events = [ev('die', '09:00'), ev('start', '05:00')];
  const cases = [
    // bin, since, until, recorder, note
    ['/usr/bin/docker', '2026-12-13T09:00:00Z', UNTIL, false, SHORT_WINDOW],
    ['/usr/bin/docker', '2026-12-13T09:00:00Z', UNTIL, true, ''],
    [
      'docker',
      '2026-12-13T09:00:00Z',
      '2026-12-13T10:05:40Z',
      false,
      'Docker Engine keeps only its latest events in memory: these reach back to 10:05:00. ' +
        'No recorder runs on this node: the engine remembers about 1 minute.',
    ],
    ['docker', '2026-12-13T10:04:30Z', UNTIL, false, ''],
    ['/usr/libexec/hullmon/sudo-podman', '2026-12-13T09:00:00Z', UNTIL, false, ''],
    ['podman', '2026-12-13T09:00:00Z', UNTIL, false, ''],
    ['', '2026-12-13T09:00:00Z', UNTIL, false, ''],
  ];
  for (const [bin, since, until, recorder, want] of cases) {
    assert.equal(
      timelineWindowNote(bin, events, { since, until, recorder }),
      want,
      `${bin} ${since} ${until} ${recorder}`,
    );
  }
  assert.equal(timelineWindowNote('docker', [], { since: '2026-12-13T09:00:00Z', until: UNTIL, recorder: false }), '');
});

test("what the engine had forgotten is marked as the record's; a run, when all of it was", () => {
  const recorded = { recorded: true };
  const got = timelineFold([
    ev('die', '09:12', { exit_code: 3 }),
    ev('die', '09:00', { exit_code: 3, ...recorded }),
    ev('health_status', '08:00', { health: 'unhealthy', ...recorded }),
    ev('start', '07:59'),
    ev('die', '07:00', { exit_code: 1, ...recorded }),
    ev('die', '06:00', { exit_code: 1, ...recorded }),
  ]).map((t) => [t.recorded, timelineText(t)]);
  assert.deepEqual(got, [
    [false, 'died with code 3 \u00d72 between 10:09:00 and 10:09:12'],
    [true, 'health: unhealthy at 10:08:00 (from the record)'],
    [false, 'start at 10:07:59'],
    [true, 'died with code 1 \u00d72 between 10:06 and 10:07 (from the record)'],
  ]);
});

test("the Events card's head: the cut the reply says, then Docker Engine's window where no recorder runs", () => {
  const short = [ev('die', '09:00'), ev('start', '05:00')];
  // The program cut the reply to its cap: the reply's own count is the cap.
  const capped = Array.from({ length: 1000 }, () => ev('die', '09:00'));
  const cases = [
    // events, since, more, head
    [short, '2026-12-13T10:04:30Z', false, ''],
    [short, '2026-12-13T10:04:30Z', true, 'The newest 2 events.'],
    [capped, '2026-12-13T10:09:00Z', true, 'The newest 1,000 events.'],
    [short, '2026-12-13T09:00:00Z', true, 'The newest 2 events. ' + SHORT_WINDOW],
    [short, '2026-12-13T09:00:00Z', false, SHORT_WINDOW],
  ];
  for (const [events, since, more, want] of cases) {
    const reply = { since, until: UNTIL, more, recorder: false };
    assert.equal(timelineHead('/usr/bin/docker', events, reply), want, `${events.length} ${since} ${more}`);
  }
  const kept = { since: '2026-12-13T09:00:00Z', until: UNTIL, more: true, recorder: true };
  assert.equal(timelineHead('/usr/bin/docker', short, kept), 'The newest 2 events.');
});

test("the clock: the browser's local time, two digits each", () => {
  const kill = (time) => timelineFold([{ time, id: ID, name: 'crash', action: 'kill' }]);
  const cases = [
    // time zone, moment, as written
    ['UTC', '2026-12-13T03:04:05.250Z', 'was killed at 03:04:05'],
    ['Asia/Kolkata', '2026-12-13T10:09:12.250Z', 'was killed at 15:39:12'],
    ['America/St_Johns', '2026-12-13T00:00:00.000Z', 'was killed at 20:30:00'],
  ];
  try {
    for (const [zone, time, want] of cases) {
      process.env.TZ = zone;
      assert.equal(timelineText(kill(time)[0]), want, zone);
    }
    process.env.TZ = 'Asia/Kolkata';
    const [run] = timelineFold([ev('die', '09:12', { exit_code: 3 }), ev('die', '02:00', { exit_code: 3 })]);
    assert.equal(timelineText(run), 'died with code 3 \u00d72 between 15:32 and 15:39');
    assert.equal(timelineLogsBefore(run).title, 'Logs \u2014 crash, before it died at 15:39:12 (code 3)');
  } finally {
    process.env.TZ = 'UTC';
  }
});
