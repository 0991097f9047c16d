// The details card's headline: one sentence from the facts the engine
// reported, for each kind of trouble, as a table. The details are made
// from a container that runs healthy, changed per row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  detailWhy,
  whySpan,
  whyNs,
  whyLimit,
  whyMemoryShare,
  whyOutput,
  whyKilled,
  WHY_OUTPUT_MAX,
} from '../../src/page/js/detail_why.js';

const NOW = Date.parse('2026-12-13T12:00:00.000Z');
const ago = (ms) => new Date(NOW - ms).toISOString();
const MIB = 1024 * 1024;

function details(change = {}) {
  const d = {
    id: 'abc',
    name: 'db',
    state: {
      status: 'running',
      exit_code: 0,
      error: '',
      oom_killed: false,
      started_at: ago(3 * 3600e3 + 5e3),
      finished_at: '',
      restart_count: 0,
      restart_policy: { name: 'no', maximum_retries: 0 },
    },
    health: {
      status: '',
      failing_streak: 0,
      log: [],
      check: { test: [], interval_ns: 0, timeout_ns: 0, retries: 0, start_period_ns: 0 },
    },
    setup: {
      image: 'busybox',
      image_id: 'sha256:1',
      created: ago(86400e3),
      entrypoint: [],
      command: ['sh'],
      working_dir: '',
      user: '',
      hostname: 'db',
    },
    limits: { memory: 0, memory_swap: 0, nano_cpus: 0, pids: 0 },
    mounts: [],
    networks: [],
    ports: [],
    compose: { project: '', service: '' },
    labels: {},
    env_names: [],
  };
  for (const [path, value] of Object.entries(change)) {
    const keys = path.split('.');
    let o = d;
    for (const k of keys.slice(0, -1)) o = o[k];
    o[keys[keys.length - 1]] = value;
  }
  return d;
}
const run = (output, exit = 1) => ({ start: ago(2e3), end: ago(1e3), exit_code: exit, output });

// [what, changes, headline]
const ROWS = [
  ['running, healthy', { 'health.status': 'healthy' }, 'Running for 3 hours; healthy.'],
  ['running, no check', {}, 'Running for 3 hours.'],
  [
    'running, check starting',
    { 'health.status': 'starting', 'state.started_at': ago(4e3) },
    'Running for 4 seconds; its health check is starting.',
  ],
  [
    'unhealthy: the streak and the last output, escapes and line feed gone',
    {
      'health.status': 'unhealthy',
      'health.failing_streak': 5,
      'health.log': [run('ok\n', 0), run('\u001b[31mdb down\u001b[0m\n')],
    },
    'Unhealthy: 5 failed checks in a row; the last one printed: db down.',
  ],
  [
    'unhealthy, the output ends its own sentence',
    { 'health.status': 'unhealthy', 'health.failing_streak': 1, 'health.log': [run('no answer from :5432.')] },
    'Unhealthy: 1 failed check in a row; the last one printed: no answer from :5432.',
  ],
  [
    'unhealthy, a silent check',
    { 'health.status': 'unhealthy', 'health.failing_streak': 3, 'health.log': [run('')] },
    'Unhealthy: 3 failed checks in a row; the last one printed nothing.',
  ],
  [
    'unhealthy, no runs kept',
    { 'health.status': 'unhealthy', 'health.failing_streak': 2 },
    'Unhealthy: 2 failed checks in a row.',
  ],
  [
    'docker crash loop: restarting',
    {
      'state.status': 'restarting',
      'state.exit_code': 3,
      'state.finished_at': ago(2e3),
      'state.restart_count': 1116,
      'state.restart_policy': { name: 'always', maximum_retries: 0 },
    },
    'Restarting: 1,116 restarts under policy always; it last exited with code 3, 2 seconds ago.',
  ],
  [
    'podman crash loop: running again a moment after a restart',
    {
      'state.started_at': ago(1500),
      'state.restart_count': 20,
      'state.restart_policy': { name: 'always', maximum_retries: 0 },
    },
    'Restarting: 20 restarts under policy always; running again for 1 second.',
  ],
  [
    'restarted long ago, running since',
    {
      'health.status': 'healthy',
      'state.restart_count': 1,
      'state.restart_policy': { name: 'on-failure', maximum_retries: 5 },
    },
    'Running for 3 hours after 1 restart under policy on-failure; healthy.',
  ],
  [
    'memory kill the engine reported, with its limit',
    {
      'state.status': 'exited',
      'state.exit_code': 137,
      'state.oom_killed': true,
      'state.finished_at': ago(3 * 60e3),
      'limits.memory': 16 * MIB,
    },
    'Exited 3 minutes ago with code 137: killed for want of memory (limit 16 MiB).',
  ],
  [
    '137 with a limit, the kill not reported (podman): never claimed',
    { 'state.status': 'exited', 'state.exit_code': 137, 'state.finished_at': ago(3 * 60e3), 'limits.memory': 16 * MIB },
    'Exited 3 minutes ago with code 137: killed (SIGKILL); its memory limit is 16 MiB.',
  ],
  [
    '137 without a limit',
    { 'state.status': 'exited', 'state.exit_code': 137, 'state.finished_at': ago(3 * 60e3) },
    'Exited 3 minutes ago with code 137: killed (SIGKILL).',
  ],
  [
    '143 with a limit: a stop, not memory',
    {
      'state.status': 'exited',
      'state.exit_code': 143,
      'state.finished_at': ago(2 * 86400e3),
      'limits.memory': 16 * MIB,
    },
    'Exited 2 days ago with code 143: killed (SIGTERM).',
  ],
  [
    'an unnamed signal',
    { 'state.status': 'exited', 'state.exit_code': 135, 'state.finished_at': ago(10e3) },
    'Exited 10 seconds ago with code 135: killed (signal 7).',
  ],
  [
    'exited 1, podman says stopped',
    { 'state.status': 'stopped', 'state.exit_code': 1, 'state.finished_at': ago(3600e3) },
    'Exited 1 hour ago with code 1.',
  ],
  [
    "the engine's error",
    {
      'state.status': 'exited',
      'state.exit_code': 127,
      'state.error': 'exec: "nope": executable file not found in $PATH',
      'state.finished_at': ago(500),
    },
    'Exited less than a second ago with code 127: exec: "nope": executable file not found in $PATH.',
  ],
  [
    'exited after restarts under on-failure',
    {
      'state.status': 'exited',
      'state.exit_code': 3,
      'state.finished_at': ago(60e3),
      'state.restart_count': 5,
      'state.restart_policy': { name: 'on-failure', maximum_retries: 5 },
    },
    'Exited 1 minute ago with code 3, after 5 restarts under policy on-failure.',
  ],
  ['exited, no finish time', { 'state.status': 'exited', 'state.exit_code': 0 }, 'Exited with code 0.'],
  [
    'created, never started',
    { 'state.status': 'created', 'state.started_at': '' },
    'Created 1 day ago, never started.',
  ],
  ['paused', { 'state.status': 'paused' }, 'Paused after running for 3 hours.'],
  ['an unknown status', { 'state.status': 'removing' }, 'State: removing.'],
  [
    "a start time ahead of the page's clock",
    { 'state.started_at': new Date(NOW + 5e3).toISOString() },
    'Running for less than a second.',
  ],
];

test('the headline, one sentence for each kind of trouble', () => {
  for (const [what, change, want] of ROWS) assert.equal(detailWhy(details(change), NOW), want, what);
});

test("a crash loop's last exit from the timeline, where the engine's state lost it", () => {
  const loop = { 'state.restart_count': 12, 'state.restart_policy': { name: 'always', maximum_retries: 0 } };
  const died = { code: 3, at: ago(2e3) };
  // [what, changes, the last exit as rowLastExit gives it, headline]
  const CASES = [
    [
      'podman: running again, exit code 0 in its state',
      { ...loop, 'state.started_at': ago(500) },
      died,
      'Restarting: 12 restarts under policy always; it last exited with code 3, 2 seconds ago; running again for less than a second.',
    ],
    [
      'Docker Engine restarting: its own code and what it says',
      { ...loop, 'state.status': 'restarting', 'state.exit_code': 137, 'state.finished_at': ago(5e3) },
      { code: 137, at: ago(5e3) },
      'Restarting: 12 restarts under policy always; it last exited with code 137: killed (SIGKILL), 5 seconds ago.',
    ],
    [
      'restarting with 0 in its state: the timeline says 3',
      { ...loop, 'state.status': 'restarting', 'state.finished_at': ago(9e3) },
      died,
      'Restarting: 12 restarts under policy always; it last exited with code 3, 2 seconds ago.',
    ],
  ];
  for (const [what, change, exit, want] of CASES) assert.equal(detailWhy(details(change), NOW, exit), want, what);
});

test('spans, check timings and memory shares as the card writes them', () => {
  assert.deepEqual([0, 999, 1000, 59999, 60000, 7199999, 86400000 * 3].map(whySpan), [
    'less than a second',
    'less than a second',
    '1 second',
    '59 seconds',
    '1 minute',
    '1 hour',
    '3 days',
  ]);
  assert.deepEqual([0, 500e6, 2e9, 1.5e9, 30e9].map(whyNs), ['', '500 ms', '2 s', '1.5 s', '30 s']);
  const limited = details({ 'limits.memory': 16 * MIB });
  assert.equal(whyMemoryShare(12 * MIB, limited), '12 MiB of 16 MiB (75%)');
  assert.equal(whyMemoryShare(null, limited), '');
  assert.equal(whyMemoryShare(12 * MIB, details()), '');
});

test('a limit reads the same in the headline and in Set-up', () => {
  // Set-up used to write every limit in MiB: "2048 MiB" beside a headline's "2 GiB".
  const cases = [
    // bytes, as written
    [16 * MIB, '16 MiB'],
    [2048 * MIB, '2 GiB'],
    [1536 * MIB, '1.5 GiB'],
    [512 * 1024, '512 KiB'],
    [0, ''],
    [-1, ''],
  ];
  for (const [n, want] of cases) assert.equal(whyLimit(n), want, String(n));
  const shared = details({ 'limits.memory': 2048 * MIB });
  assert.equal(whyMemoryShare(1024 * MIB, shared), '1 GiB of 2 GiB (50%)');
});

test('a long check output is cut with an ellipsis', () => {
  const out = whyOutput('x'.repeat(500));
  assert.equal(out.length, WHY_OUTPUT_MAX);
  assert.ok(out.endsWith('\u2026'));
  assert.equal(whyOutput('a\r\n\tb\u0007 c\n'), 'a b c');
});

test("a signal's kill as the headline and a row's note say it", () => {
  const cases = [
    // signal, memory limit, as written
    [1, '', 'killed (SIGHUP)'],
    [2, '', 'killed (SIGINT)'],
    [3, '', 'killed (SIGQUIT)'],
    [6, '', 'killed (SIGABRT)'],
    [11, '', 'killed (SIGSEGV)'],
    [13, '', 'killed (SIGPIPE)'],
    [15, '16 MiB', 'killed (SIGTERM)'],
    [9, '', 'killed (SIGKILL)'],
    // A SIGKILL beside a limit says the limit, never that it was the cause.
    [9, '16 MiB', 'killed (SIGKILL); its memory limit is 16 MiB'],
    [4, '16 MiB', 'killed (signal 4)'],
    [31, '', 'killed (signal 31)'],
  ];
  for (const [n, limit, want] of cases) assert.equal(whyKilled(n, limit), want, `${n} ${limit}`);
});
