// The details card: opened from a row's details button, it asks one
// inspect and says why the container is in trouble in one sentence; its
// health checks come newest first with their output drawn through the log
// card's escape parser, as text; the set-up starts with the compose
// project and shows the memory in use against the limit; no value of the
// environment reaches the page; Live refreshes an open card; Close and
// Escape hand focus back to the row's button. The engine's answers are
// the outputs recorded from Docker Engine and podman 4.3.1 that the
// black-box cases hold (tests/cases/inspect/).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { browser, done, node, openListed, screenshot, settled, shareBrowserAndNode, until } from './harness.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const CASES = path.join(HERE, '..', 'cases', 'inspect');
// hullmon's template for inspect --format (kInspectFormat), from its source.
const INSPECT_FORMAT = (() => {
  const header = fs.readFileSync(path.join(HERE, '..', '..', 'src', 'engine', 'inspect_details.h'), 'utf8');
  const def = /kInspectFormat\[\] =([\s\S]*?\));\n/.exec(header);
  return [...def[1].matchAll(/R"\((.*?)\)"/g)].map((m) => m[1]).join('');
})();
// What podman 4.3.1 run as www-data prints on standard error before the
// details: the card must not mind it.
const WARNING =
  'time="2026-12-13T09:25:22Z" level=warning msg="The cgroupv2 manager is set to systemd but there is no systemd user session available"\n';
// What the fake runtime printed for inspect in a black-box case.
function recorded(name) {
  const text = fs.readFileSync(path.join(CASES, name + '.case'), 'utf8');
  const m = /\n--- fake:inspect\.out\n([\s\S]*?)\n--- /.exec(text);
  assert.ok(m, name);
  return m[1] + '\n';
}

const DOCKER_UNHEALTHY = recorded('docker_unhealthy');
const PODMAN_OOM = recorded('podman_memory_kill_unreported');
const ID = JSON.parse(DOCKER_UNHEALTHY).id;
const PS = `${ID}|rec-unhealthy|localhost/hullmon-sandbox:latest|running|Up 2 minutes (unhealthy)|\n`;
const STATS = `${ID.slice(0, 12)}|0.10%|12MiB / 64MiB\n`;

shareBrowserAndNode();

const open = (files, opts) =>
  openListed(browser, node, '/hullmon', { 'ps.out': PS, 'stats.out': STATS, ...files }, opts);

async function openCard(page) {
  await page.getByRole('button', { name: 'details rec-unhealthy' }).click();
  await until(page, () => !/^loading/.test(document.getElementById('detailWhy').textContent));
}
const text = (page, id) => page.$eval('#' + id, (e) => e.innerText);

describe('the details card', () => {
  test('Docker Engine, unhealthy, a warning on standard error: the reason, checks newest first, the set-up, inspect and events, no secret', async () => {
    const p = await open({ 'inspect.out': DOCKER_UNHEALTHY, 'inspect.err': WARNING });
    const { page, seen } = p;
    node.takeRecords();
    await openCard(page);
    await settled(seen);
    // The card's one inspect, and its timeline's events of the last day.
    const ran = node.takeRecords();
    assert.deepEqual(ran.map((l) => l.replace(/--since \d+ --until \d+/, '--since S --until U')).sort(), [
      `docker events --since S --until U --filter type=container --filter container=${ID} --format {{json .}}`,
      `docker inspect --type container --format ${INSPECT_FORMAT} ${ID}`,
    ]);
    assert.equal(await page.$eval('#detailTitle', (e) => e.textContent), 'Details \u2014 rec-unhealthy');
    const streak = JSON.parse(DOCKER_UNHEALTHY).st.Health.FailingStreak;
    assert.equal(
      await text(page, 'detailWhy'),
      `Unhealthy: ${streak} failed checks in a row; the last one printed: db down.`,
    );
    const runs = await page.$$eval('#detailHealth .detail-runs li', (ls) =>
      ls.map((l) => l.querySelector('time').getAttribute('datetime')),
    );
    assert.equal(runs.length, 5);
    assert.deepEqual(runs, [...runs].sort().reverse(), 'newest first');
    const health = await text(page, 'detailHealth');
    assert.match(health, /exit 1\ndb down/);
    assert.match(health, /check\necho db down; exit 1\nevery\n2 s\ntimeout\n3 s\nretries\n2/);
    const terms = await page.$$eval('#detailSetup dt', (ds) => ds.map((d) => d.textContent));
    assert.deepEqual(terms.slice(0, 2), ['compose project', 'compose service']);
    const setup = await text(page, 'detailSetup');
    assert.match(setup, /compose project\nshop\ncompose service\ndb\n/);
    assert.match(setup, /memory limit\n12 MiB of 64 MiB \(19%\)\n/);
    assert.match(setup, /CPUs\n0\.5\nprocess limit\n50\n/);
    assert.match(setup, /mounts\nbind \/tmp \u2192 \/data \(read-only\)\n/);
    assert.match(setup, /environment\nSECRET, MODE$/);
    assert.ok(!(await page.content()).includes('hunter2'), 'a value of the environment on the page');
    await screenshot(page, 'details-unhealthy');
    await done(p);
  });

  test('podman, killed at its memory limit without saying so: SIGKILL and the limit, no memory kill claimed', async () => {
    const oom = JSON.parse(PODMAN_OOM);
    const ps = `${oom.id}|rec-unhealthy|localhost/hullmon-sandbox:latest|exited|Exited (137) 3 minutes ago|\n`;
    const p = await open({ 'inspect.out': PODMAN_OOM, 'ps.out': ps, 'stats.out': '' });
    await openCard(p.page);
    assert.match(
      await text(p.page, 'detailWhy'),
      /^Exited \d+ \w+ ago with code 137: killed \(SIGKILL\); its memory limit is 16 MiB\.$/,
    );
    assert.equal(await text(p.page, 'detailHealthBody'), 'No health check.');
    await done(p);
  });

  test('a check output with markup and escapes stays text, its colours from the class table', async () => {
    const d = JSON.parse(DOCKER_UNHEALTHY);
    const runs = d.st.Health.Log;
    runs[runs.length - 1].Output = '\x1b[31m<img src=x onerror="window.__pwned=1">\x1b[0m down\n';
    const p = await open({ 'inspect.out': JSON.stringify(d) });
    await openCard(p.page);
    assert.match(
      await text(p.page, 'detailWhy'),
      /the last one printed: <img src=x onerror="window.__pwned=1"> down\.$/,
    );
    const first = await p.page.$eval('#detailHealth .detail-out', (e) => [
      e.textContent,
      e.querySelector('span')?.className,
      e.querySelectorAll('img').length,
    ]);
    assert.deepEqual(first, ['<img src=x onerror="window.__pwned=1"> down', 'a-f1', 0]);
    assert.equal(await p.page.evaluate(() => window.__pwned), undefined);
    await done(p);
  });

  test('an engine that fails: its own words, and Close hands focus back to the row', async () => {
    const p = await open({
      'inspect.out': '\n',
      'inspect.err': `Error response from daemon: No such container: ${ID}\n`,
      'inspect.exit': '1',
    });
    const { page } = p;
    await openCard(page);
    assert.equal(
      await page.$eval('#detailWhy', (e) => e.textContent),
      `The engine could not say: Error response from daemon: No such container: ${ID}`,
    );
    assert.equal(await page.evaluate(() => document.activeElement.id), 'detailTitle');
    await page.getByRole('button', { name: 'Close details' }).click();
    assert.equal(await page.$eval('#detailCard', (c) => c.classList.contains('hide')), true);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'details rec-unhealthy');
    await done(p);
  });

  test('from the keyboard: Enter opens, Escape closes and focus comes back', async () => {
    const p = await open({ 'inspect.out': DOCKER_UNHEALTHY });
    const { page } = p;
    await page.getByRole('button', { name: 'details rec-unhealthy' }).focus();
    await page.keyboard.press('Enter');
    await until(page, () => !/^loading/.test(document.getElementById('detailWhy').textContent));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'detailTitle');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'details rec-unhealthy');
    await done(p);
  });

  test('with Live on, an open card follows the list', async () => {
    const p = await open({ 'inspect.out': DOCKER_UNHEALTHY }, { storage: { hullmon_live: '1' } });
    const { page } = p;
    await openCard(page);
    const d = JSON.parse(DOCKER_UNHEALTHY);
    d.st.Health.Status = 'healthy';
    d.st.Health.FailingStreak = 0;
    node.setRuntime({ 'ps.out': PS, 'stats.out': STATS, 'inspect.out': JSON.stringify(d) });
    await page.waitForFunction(() => /; healthy\.$/.test(document.getElementById('detailWhy').textContent), null, {
      timeout: 12000,
      polling: 50,
    });
    assert.match(await text(page, 'detailWhy'), /^Running for \d+ \w+; healthy\.$/);
    await done(p);
  });
});
