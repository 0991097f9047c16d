// The details card on podman 4.3.1, the real engine in the real-engine
// tests' sandbox, read in Chromium: a container whose health check prints
// a known line (run by hand: podman's checks need systemd's timers), a
// crash loop under policy always that sleeps 1 s and exits 3, and one
// killed at a 16 MiB memory limit, which podman reports only as code 137
// (its OOMKilled stays false), so the card names the kill and the limit
// and claims no memory kill; podman warns on standard error before each
// inspect, as it does for www-data on some hosts. Then what happened (crash_story.mjs): a
// counting crash loop's deaths in the Events card and the details card's
// timeline, and the logs before its last death. Exits 77 (skipped) where
// podman or the browser cannot run here; removes its containers at the end.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  needSandbox,
  PODMAN,
  podman,
  prepareSandbox,
  removeContainers,
  runContainer,
  runTrouble,
  waitUntil,
} from './podman_sandbox.mjs';

needSandbox();
const { launchBrowser, openPage, startServer, until, listed, warningEngine } = await import('./harness.mjs');
const { COUNTING, countingEnded, expectedStory, readStory } = await import('./crash_story.mjs');
// The page shows times on the browser's clock: the browser runs in UTC.
process.env.TZ = 'UTC';

let browser;
let site;
let memoryKill = true;
before(async () => {
  prepareSandbox('hmd-');
  memoryKill = await runTrouble('hmd-', 'db down: no answer on :5432');
  // podman restarts a container from the clean-up that conmon runs at its
  // exit (the sandbox keeps that clean-up working: scripts/sandbox-podman.sh).
  await waitUntil(
    'hmd-loop never restarted',
    () => Number(podman('inspect', '--format', '{{.RestartCount}}', 'hmd-loop')) > 0,
  );
  // podman as it answers www-data on some hosts: a warning before the details.
  const dockerBin = warningEngine(PODMAN, 'podman');
  [browser, site] = await Promise.all([launchBrowser(), startServer({ runtime: 'custom', dockerBin })]);
});
after(async () => {
  await Promise.all([browser?.close(), site?.stop()]);
  removeContainers('hmd-');
});

test('the card says why, from podman 4.3.1 itself', async () => {
  const p = await openPage(browser, site, '/hullmon');
  const { page } = p;
  await listed(page);
  // ready: a text the headline must match before it is read (the
  // timeline that names a crash loop's exit comes after the details).
  const why = async (name, ready = '^(?!loading)') => {
    await page.getByRole('button', { name: `details ${name}`, exact: true }).click();
    await until(page, (re) => new RegExp(re).test(document.getElementById('detailWhy').textContent), ready);
    const text = await page.textContent('#detailWhy');
    const health = await page.textContent('#detailHealth');
    await page.getByRole('button', { name: 'Close details' }).click();
    return [text, health];
  };
  const [sick, health] = await why('hmd-sick');
  assert.equal(sick, 'Unhealthy: 2 failed checks in a row; the last one printed: db down: no answer on :5432.');
  assert.match(health, /echo "db down: no answer on :5432"; exit 1/);
  // podman shows the loop running with exit code 0: the code comes from
  // the latest death of the timeline.
  const [loop] = await why('hmd-loop', 'code 3');
  assert.match(
    loop,
    /^(Restarting: [\d,]+ restarts? under policy always; it last exited with code 3, [\w ]+ ago(; running again for [\w ]+)?|Exited [\w ]+ ago with code 3, after [\d,]+ restarts? under policy always)\.$/,
  );
  const [hog] = await why('hmd-hog');
  if (memoryKill)
    assert.match(hog, /^Exited [\w ]+ ago with code 137: killed \(SIGKILL\); its memory limit is 16 MiB\.$/);
  else console.log('# this machine does not enforce a 16 MiB memory limit: ' + hog);
  assert.deepEqual(p.seen.errors, []);
  await p.context.close();
});

test("a crash loop's deaths in the timelines, and the lines it printed before it died", async () => {
  // A name of this run alone: the sandbox's events of an earlier run may
  // still be in the hour the Events card shows.
  const name = 'hmd-count-' + Date.now().toString(36);
  runContainer(name, ...COUNTING);
  await countingEnded(podman, name);
  const want = expectedStory(podman, 'podman', name);
  const p = await openPage(browser, site, '/hullmon');
  await listed(p.page);
  const { story, note } = await readStory(p.page, name);
  assert.deepEqual(story, want);
  // The other containers' deaths are outside the search; podman's window
  // is whole, so nothing is said of it.
  assert.match(note, /^\d+ more outside the search\.$/);
  assert.deepEqual(p.seen.errors, []);
  await p.context.close();
});
