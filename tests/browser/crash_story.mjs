// A crash loop's story, told by the page on a real engine: a container
// that counts to three and exits with code 3 under the restart policy
// on-failure:3 (four runs, four deaths, then it stays exited, so that
// nothing changes while the page is read); the engine's own events and
// logs, read into the texts the page must show; and the page walked as a
// person would, from the Events card to that container's details and the
// logs before its last death.
//
// The engine is the caller's: engine(...args) runs its client and returns
// the output, throwing when it fails; kind is 'podman' or 'docker'. The
// page's clock must be UTC (TZ=UTC for the browser).

import assert from 'node:assert/strict';
import { logText } from './harness.mjs';
import { IMAGE } from './podman_sandbox.mjs';

/** The options and command of the counting container. */
export const COUNTING = [
  '--restart',
  'on-failure:3',
  IMAGE,
  'sh',
  '-c',
  'for i in 1 2 3; do echo count $i; sleep 0.2; done; exit 3',
];
const RUNS = 4;

/** Waits, bounded, until the engine has given up restarting `name`. */
export async function countingEnded(engine, name) {
  // Docker Engine waits longer before each restart (0.1 s, 0.2 s, 0.4 s):
  // a minute is many times what the four runs take.
  for (let i = 0; i < 600; i++) {
    const [count, status] = engine('inspect', '--format', '{{.RestartCount}} {{.State.Status}}', name)
      .trim()
      .split(' ');
    if (Number(count) === RUNS - 1 && /^(exited|stopped)$/.test(status)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${name} did not end its ${RUNS} runs in a minute`);
}

/**
 * The engine's own events of the last hour, oldest first, as
 * { action, ms, code } (podman's "died" is "die"); those of `name` alone
 * when it is given.
 */
export function engineEvents(engine, kind, name = '') {
  const filter = name ? ['--filter', `container=${name}`] : ['--filter', 'type=container'];
  if (kind === 'podman') {
    return engine('events', '--since', '1h', '--stream=false', ...filter, '--format', 'json')
      .split('\n')
      .filter(Boolean)
      .map((l) => JSON.parse(l))
      .map((e) => ({
        action: e.Status === 'died' ? 'die' : e.Status,
        ms: Date.parse(e.Time),
        code: e.ContainerExitCode,
      }));
  }
  // The end of this second: a death in it is in (the engine waits for it).
  const end = String(Math.floor(Date.now() / 1000) + 1);
  return engine('events', '--since', '1h', '--until', end, ...filter, '--format', '{{json .}}')
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l))
    .map((e) => ({
      action: e.Action,
      ms: Number(BigInt(e.timeNano) / 1000000n),
      code: e.Actor?.Attributes?.exitCode === undefined ? undefined : Number(e.Actor.Attributes.exitCode),
    }));
}

/** A moment as the page's clock shows it in UTC: "10:09:12". */
export const clock = (ms) => new Date(ms).toISOString().slice(11, 19);

// A run's span as a person reads it: minutes, seconds within one minute.
function span(first, last) {
  const [a, b] = [clock(first), clock(last)];
  if (a === b) return `at ${b}`;
  return a.slice(0, 5) === b.slice(0, 5) ? `between ${a} and ${b}` : `between ${a.slice(0, 5)} and ${b.slice(0, 5)}`;
}

/**
 * What the page must show of the counting container `name`, from the
 * engine's own events and logs: the Events card's entries (searched for
 * it), the details card's timeline, and the log card's title and lines
 * with timestamps up to one second after its last death.
 */
export function expectedStory(engine, kind, name) {
  const events = engineEvents(engine, kind, name);
  const deaths = events.filter((e) => e.action === 'die');
  // The story itself: four deaths, each with code 3.
  assert.deepEqual(
    deaths.map((e) => e.code),
    Array(RUNS).fill(3),
    JSON.stringify(events),
  );
  const at = (action) => events.find((e) => e.action === action).ms;
  const last = deaths.at(-1).ms;
  const run = `died with code 3 \u00d7${RUNS} ${span(deaths[0].ms, last)}`;
  const until = Math.floor(last / 1000) + 1;
  // One line feed at the end, as the page's lines are read (the callers'
  // clients may trim it).
  const log = engine('logs', '--tail', '100', '--until', String(until), '--timestamps', name).replace(/\n*$/, '\n');
  // The lines before the last death: the counter of each run, as printed.
  assert.deepEqual(
    log.split('\n').map((l) => l.replace(/^\S+ /, '')),
    [...Array(RUNS).fill(['count 1', 'count 2', 'count 3']).flat(), ''],
    log,
  );
  return {
    node: [`${name} ${run} logs before`],
    details: [`${run} logs before`, `start at ${clock(at('start'))}`, `create at ${clock(at('create'))}`],
    title: `Logs \u2014 ${name}, before it died at ${clock(last)} (code 3)`,
    times: 'true',
    log,
  };
}

const entries = (page, id) =>
  page.$$eval(`#${id} li`, (ls) => ls.map((l) => l.textContent.replace(/\s+/g, ' ').trim()));
// A real engine answers slower than the fake one.
const waitFor = (page, fn) => page.waitForFunction(fn, null, { timeout: 30000, polling: 50 });

/**
 * Walks the page (listed already) as a person would: the list's search
 * for `name`, the Events card, the entry's name to its details, the
 * details card's timeline, and "logs before" its latest death. Returns
 * what each showed, in expectedStory's form, and the Events card's note.
 */
export async function readStory(page, name) {
  await page.fill('#q', name);
  await page.click('#eventsBtn');
  await waitFor(page, () => document.querySelectorAll('#eventsList li').length > 0);
  const node = await entries(page, 'eventsList');
  const note = await page.textContent('#eventsNote');
  await page
    .locator('#eventsList')
    .getByRole('button', { name: `details ${name}`, exact: true })
    .click();
  await waitFor(page, () => document.querySelectorAll('#detailEventsBody li').length > 0);
  const details = await entries(page, 'detailEventsBody');
  await page
    .locator('#detailEventsBody')
    .getByRole('button', { name: new RegExp(`^logs before ${name} died`) })
    .click();
  await waitFor(page, () => document.querySelectorAll('#logBody .ln').length > 0);
  return {
    story: {
      node,
      details,
      title: await page.textContent('#logTitle'),
      times: await page.getAttribute('#logTimes', 'aria-pressed'),
      log: await logText(page),
    },
    note,
  };
}
