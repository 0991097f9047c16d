// The page on a real Docker Engine tells what is wrong and stops it: a
// container whose health check fails shows as unhealthy and needing
// attention, a crash loop as restarting, and the page's "stop" button
// stops both and a paused container too. Then it tells what happened
// (crash_story.mjs): a counting crash loop's deaths in the Events card,
// with how far back the engine's window reached, and in the details
// card's timeline, and the logs before its last death. The engine is the sandbox's
// (scripts/sandbox.sh dockerd: Debian's dockerd with a folder of its own),
// reached through the real docker client found on PATH, as on a node that
// runs Docker (with a warning on standard error before each inspect, as
// sudo gives on a host missing from /etc/hosts); the engine's own view of
// each container is the proof.
//
// Inputs (environment): HULLMON_BIN and FAKE_RUNTIME as for harness.mjs;
// SANDBOX_DIR, the real-engine tests' podman sandbox, beside which this
// engine gets a folder of its own (docker-engine-page). Exits 77 (skipped) where the engine or
// the browser cannot run here: not root, or a package missing
// (tests/runtime/setup.sh and tests/browser/setup.sh install them). The
// engine is stopped and its files removed at the end, also when the run is
// killed; the CTest test browser/dockerd-cleanup does it after a kill that
// left no time.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { IMAGE, LOOP, SANDBOX as PODMAN_SANDBOX, SANDBOX_SH } from './podman_sandbox.mjs';

const SANDBOX = path.join(path.dirname(PODMAN_SANDBOX), 'docker-engine-page');
const DOCKER_CLIENT = '/usr/bin/docker';
const SYS_PATH = '/usr/sbin:/usr/bin:/sbin:/bin';

function skip(why) {
  console.log(`# SKIP ${why}`);
  process.exit(77);
}
const sh = (cmd, args, opts = {}) => spawnSync(cmd, args, { encoding: 'utf8', timeout: 120000, ...opts });
if (process.getuid() !== 0) skip('the Docker Engine runs as root here; run the test as root');
const missing = sh(SANDBOX_SH, ['-d', SANDBOX, 'missing', 'docker']).stdout.trim();
if (missing) skip(`missing Debian packages: ${missing} (tests/runtime/setup.sh installs them)`);
// The harness skips in the same way where a browser tool is missing.
const { launchBrowser, openPage, screenshot, startServer, until, warningEngine } = await import('./harness.mjs');
const { COUNTING, clock, countingEnded, engineEvents, expectedStory, readStory } = await import('./crash_story.mjs');
// The page shows times on the browser's clock: the browser runs in UTC.
process.env.TZ = 'UTC';

// The engine goes at the end, and on a signal (CTest's timeout) too.
let engineUp = false;
function engineDown() {
  if (!engineUp) return;
  engineUp = false;
  const r = sh(SANDBOX_SH, ['-d', SANDBOX, 'undockerd']);
  if (r.status !== 0) console.log(`# undockerd: ${r.stdout}${r.stderr}`);
}
process.on('exit', engineDown);
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => process.exit(1));

let env = null; // the docker client's environment once the engine runs
function docker(...args) {
  const r = sh(DOCKER_CLIENT, args, { env });
  if (r.status !== 0) throw new Error(`docker ${args.join(' ')} failed (${r.status}): ${r.stdout}${r.stderr}`);
  return r.stdout.trim();
}
const engineState = (name) => docker('inspect', '--format', '{{.State.Status}}', name);

async function waitFor(what, fn) {
  for (let i = 0; i < 300; i++) {
    if (fn()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// name, docker run options, script
const CONTAINERS = [
  ['hmp-sick', ['--health-cmd', 'false', '--health-interval', '1s', '--health-retries', '1'], LOOP],
  ['hmp-loop', ['--restart', 'always'], 'echo crashing; exit 3'],
  ['hmp-paused', [], LOOP],
  ['hmp-well', ['--health-cmd', 'true', '--health-interval', '1s'], LOOP],
];

let browser;
let site;

before(async () => {
  engineUp = true;
  const started = sh(SANDBOX_SH, ['-d', SANDBOX, 'dockerd']);
  if (started.status !== 0) throw new Error(`the Docker Engine did not start: ${started.stdout}${started.stderr}`);
  const host = started.stdout.trim();
  env = { DOCKER_HOST: host, PATH: SYS_PATH };
  for (const [name, opts, script] of CONTAINERS) {
    docker('run', '-d', '--name', name, '--network', 'none', '--stop-timeout', '3', ...opts, IMAGE, 'sh', '-c', script);
  }
  docker('pause', 'hmp-paused');
  await waitFor(
    'the health checks and the restart loop',
    () =>
      docker('inspect', '--format', '{{.State.Health.Status}}', 'hmp-sick') === 'unhealthy' &&
      docker('inspect', '--format', '{{.State.Health.Status}}', 'hmp-well') === 'healthy' &&
      Number(docker('inspect', '--format', '{{.RestartCount}}', 'hmp-loop')) > 0,
  );
  [browser, site] = await Promise.all([
    launchBrowser(),
    // The docker found on PATH warns on standard error before the details.
    startServer({
      runtime: 'docker',
      env: { PATH: path.dirname(warningEngine(DOCKER_CLIENT, 'docker')) + ':' + SYS_PATH, DOCKER_HOST: host },
    }),
  ]);
});

after(async () => {
  await Promise.all([browser?.close(), site?.stop()]);
  engineDown();
});

test('the page names the unhealthy, crash-looping and paused containers and stops each', async () => {
  const { page, context, seen } = await openPage(browser, site, '/hullmon');
  await until(
    page,
    () =>
      document.getElementById('badge').textContent === 'docker' && document.querySelectorAll('#rows tr').length === 4,
  );
  const row = (name) =>
    page.locator('#rows tr').filter({ has: page.locator('td:nth-child(2)', { hasText: new RegExp(`^${name}`) }) });
  const stateCell = async (name) => {
    const [pill, marks, status] = await row(name)
      .locator('td:nth-child(4)')
      .evaluate((td) => [
        td.querySelector('.state').textContent,
        [...td.querySelectorAll('.mark')].map((m) => `${m.className}: ${m.textContent}`),
        td.querySelector('.sub')?.textContent ?? '',
      ]);
    return { pill, marks, status: status.replace(/\d+ seconds?|Less than a second|About a minute/, 'N') };
  };
  // The crash loop is "restarting" only between its runs: refresh until
  // the table shows it so.
  for (let i = 0; (await stateCell('hmp-loop')).pill !== 'restarting'; i++) {
    assert.ok(i < 20, 'hmp-loop never showed as restarting');
    await page.click('#reloadBtn');
    await new Promise((r) => setTimeout(r, 500));
  }
  assert.deepEqual(await stateCell('hmp-sick'), {
    pill: 'running',
    marks: ['mark unhealthy: unhealthy'],
    status: 'Up N (unhealthy)',
  });
  assert.deepEqual(await stateCell('hmp-well'), {
    pill: 'running',
    marks: ['mark healthy: healthy'],
    status: 'Up N (healthy)',
  });
  assert.deepEqual(await stateCell('hmp-loop'), { pill: 'restarting', marks: [], status: 'Restarting (3) N ago' });
  assert.deepEqual(await stateCell('hmp-paused'), { pill: 'paused', marks: [], status: 'Up N (Paused)' });
  assert.equal(await page.textContent('#k-attn'), '2');
  // Why, read from the rows with no card open, once the rows' facts came.
  const note = (name) => row(name).locator('.why').textContent();
  await until(page, () => document.querySelectorAll('#rows .why').length >= 2);
  assert.match(await note('hmp-loop'), /^restarted ([\d,]+ times|once)$/);
  assert.match(await note('hmp-sick'), /^unhealthy: [\d,]+ failed checks? in a row$/);
  assert.equal(await row('hmp-well').locator('.why').count(), 0);
  await screenshot(page, 'dockerd-attention');

  // The details card says why, from the engine's own inspect: the failing
  // check's streak and (empty) output, the loop's restarts and exit code.
  // ready: a text the headline must match before it is read (the
  // timeline that names a crash loop's exit comes after the details).
  const why = async (name, ready = '^(?!loading)') => {
    await row(name)
      .getByRole('button', { name: `details ${name}`, exact: true })
      .click();
    await until(page, (re) => new RegExp(re).test(document.getElementById('detailWhy').textContent), ready);
    const text = await page.textContent('#detailWhy');
    await page.getByRole('button', { name: 'Close details' }).click();
    return text;
  };
  assert.match(await why('hmp-sick'), /^Unhealthy: [\d,]+ failed checks? in a row; the last one printed nothing\.$/);
  // Between two restarts Docker Engine's state says 0: the code comes from
  // the latest death of the timeline then.
  assert.match(
    await why('hmp-loop', 'code 3|^Running for'),
    /^Restarting: [\d,]+ restarts? under policy always; it last exited with code 3, [\w ]+ ago(; running again for [\w ]+)?\.$|^Running for [\w ]+ after [\d,]+ restarts? under policy always\.$/,
  );

  for (const name of ['hmp-sick', 'hmp-loop', 'hmp-paused']) {
    assert.deepEqual(await row(name).locator('button').allTextContents(), ['stop', 'restart', 'logs', 'details'], name);
    await row(name)
      .getByRole('button', { name: `stop ${name}`, exact: true })
      .click();
    await until(page, (note) => window.__notes.includes(note), `stop ${name} ok`);
    assert.equal(engineState(name), 'exited', `${name} after stop`);
  }
  // Stopped, the crash loop keeps the code it failed with, and still needs
  // attention; the other two ended as a stop ends them.
  await until(page, () => document.getElementById('k-attn').textContent === '1');
  assert.deepEqual((await stateCell('hmp-loop')).marks, ['mark code failed: exit 3']);
  assert.deepEqual(
    seen.dialogs.map((d) => d.message),
    ['stop hmp-sick?', 'stop hmp-loop?', 'stop hmp-paused?'],
  );
  assert.deepEqual(seen.errors, []);
  await context.close();
});

test("a crash loop's deaths in the timelines, and the lines it printed before it died", async () => {
  docker('run', '-d', '--name', 'hmp-count', '--network', 'none', ...COUNTING);
  await countingEnded(docker, 'hmp-count');
  const want = expectedStory(docker, 'docker', 'hmp-count');
  const p = await openPage(browser, site, '/hullmon');
  await until(p.page, () => document.getElementById('badge').textContent === 'docker');
  const { story, note } = await readStory(p.page, 'hmp-count');
  assert.deepEqual(story, want);
  // The engine keeps its events in memory since it started, a minute or
  // so before the hour the card asks for, and no recorder runs here; the
  // other containers' entries are outside the search.
  const oldest = engineEvents(docker, 'docker')[0].ms;
  assert.match(
    note,
    new RegExp(
      `^Docker Engine keeps only its latest events in memory: these reach back to ${clock(oldest)}\\. ` +
        'No recorder runs on this node: the engine remembers about \\d+ minutes?\\. ' +
        '\\d+ more outside the search\\.$',
    ),
  );
  assert.deepEqual(p.seen.errors, []);
  await p.context.close();
});
