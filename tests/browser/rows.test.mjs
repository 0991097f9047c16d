// The why of each row on podman 4.3.1, read in Chromium from the rows with
// no card open: a crash loop podman shows as running, a memory kill at
// 16 MiB (which podman does not report as one), a plain kill, a check that
// prints a line, and a compose project of two containers drawn as a group
// whose header carries the project, its count and its logs merged by time,
// and restarts both after one confirmation. Exits 77 (skipped) where
// podman or the browser cannot run here; removes its containers at the end.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  IMAGE,
  LOOP,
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
const { launchBrowser, openPage, startServer, until, listed, settled, logText } = await import('./harness.mjs');

const compose = (service) => [
  '--label',
  'com.docker.compose.project=hmr-shop',
  '--label',
  'com.docker.compose.service=' + service,
];

let browser;
let site;
let memoryKill = true;
before(async () => {
  prepareSandbox('hmr-');
  memoryKill = await runTrouble('hmr-', 'db down');
  runContainer('hmr-killed', '--memory', '16m', IMAGE, 'sh', '-c', LOOP);
  podman('kill', 'hmr-killed');
  // Two services that print a line each second, numbered, so that their
  // merged lines interleave.
  const say = (who) => `i=0; while :; do i=$((i+1)); echo "${who} $i"; sleep 1; done`;
  runContainer('hmr-web', ...compose('web'), IMAGE, 'sh', '-c', say('web'));
  runContainer('hmr-db', ...compose('db'), IMAGE, 'sh', '-c', say('db'));
  await waitUntil(
    'hmr-loop never restarted',
    () => Number(podman('inspect', '--format', '{{.RestartCount}}', 'hmr-loop')) > 1,
  );
  await new Promise((r) => setTimeout(r, 2500));
  [browser, site] = await Promise.all([launchBrowser(), startServer({ runtime: 'custom', dockerBin: PODMAN })]);
});
after(async () => {
  await Promise.all([browser?.close(), site?.stop()]);
  removeContainers('hmr-');
});

// The note under a row's state, by its container's name.
function notes(page) {
  return page.$$eval('#rows tr:not(.group)', (rows) =>
    Object.fromEntries(
      rows.map((tr) => [
        tr.cells[1].firstChild?.textContent ?? '',
        tr.cells[3].querySelector('.why')?.textContent ?? '',
      ]),
    ),
  );
}

test('the rows say why, with no card open, after one rows request', async () => {
  const p = await openPage(browser, site, '/hullmon');
  const { page, seen } = p;
  await listed(page);
  await until(page, () => !!document.querySelector('#rows .why'));
  await settled(seen, 15000);
  const got = await notes(page);
  assert.match(got['hmr-loop'], /^restarted ([\d,]+ times|once)$/);
  assert.equal(got['hmr-sick'], 'unhealthy: db down');
  assert.equal(got['hmr-killed'], 'killed (SIGKILL); its memory limit is 16 MiB');
  if (memoryKill) assert.equal(got['hmr-hog'], 'killed (SIGKILL); its memory limit is 16 MiB');
  assert.equal(got['hmr-web'], '');
  // One rows request for every row, after the first list.
  const asked = seen.requests.filter((r) => /action=rows/.test(r.url));
  assert.equal(asked.length, 1);
  const ids = new URL('http://x' + asked[0].url).searchParams.get('cids').split(',');
  assert.equal(ids.length, Number(await page.textContent('#k-total')));
  assert.deepEqual(seen.errors, []);
  await p.context.close();
});

test('a compose project is a group: header, count, merged logs, one restart for both', async () => {
  const p = await openPage(browser, site, '/hullmon');
  const { page, seen } = p;
  await listed(page);
  await until(page, () => !!document.querySelector("#rows tr.group[data-project='hmr-shop']"));
  const rows = await page.$$eval("#rows tr[data-project='hmr-shop']", (trs) =>
    trs.map((tr) => (tr.classList.contains('group') ? 'head: ' + tr.textContent : tr.cells[1].firstChild.textContent)),
  );
  assert.equal(rows.length, 3);
  assert.match(rows[0], /^head: \u25be hmr-shop2 containers logsstoprestart$/);
  assert.deepEqual(rows.slice(1).sort(), ['hmr-db', 'hmr-web']);
  // The header's fold button is reachable and says its state.
  const fold = page.locator("#rows tr.group[data-project='hmr-shop'] button.fold");
  assert.equal(await fold.getAttribute('aria-expanded'), 'true');
  assert.equal(await fold.getAttribute('aria-label'), 'hmr-shop, 2 containers, unfolded');
  await fold.click();
  assert.equal(await fold.getAttribute('aria-expanded'), 'false');
  assert.equal(await page.locator("#rows tr[data-project='hmr-shop']:not(.group)").count(), 0);
  await fold.click();

  // The merged logs: each line led by its container's name, by time.
  await page.getByRole('button', { name: 'logs hmr-shop', exact: true }).click();
  await until(page, () => /hmr-web \| web \d/.test(document.getElementById('logBody').textContent));
  const lines = (await logText(page)).trim().split('\n');
  assert.ok(lines.some((l) => /^hmr-db \| db \d+$/.test(l)));
  assert.ok(
    lines.every((l) => /^hmr-(web|db) \| (web|db) \d+$/.test(l)),
    lines.join('\n'),
  );
  // Each container's numbers go up; the two interleave.
  for (const who of ['web', 'db']) {
    const n = lines.filter((l) => l.includes(`| ${who} `)).map((l) => Number(l.split(' ').pop()));
    assert.deepEqual(
      n,
      [...n].sort((a, b) => a - b),
    );
  }
  assert.ok(new Set(lines.slice(0, 6).map((l) => l.split(' ')[0])).size === 2, 'interleaved: ' + lines.join('\n'));
  const colours = await page.$$eval('#logBody .a-f2, #logBody .a-f4', (s) => s.map((e) => e.textContent));
  assert.ok(colours.includes('hmr-web') && colours.includes('hmr-db'), JSON.stringify(colours));

  // Restart: one confirmation, both restarted.
  const started = () => ['hmr-web', 'hmr-db'].map((n) => podman('inspect', '--format', '{{.State.StartedAt}}', n));
  const before = started();
  seen.dialogs.length = 0;
  await page.getByRole('button', { name: 'restart hmr-shop', exact: true }).click();
  await waitUntil('no restart', () => seen.requests.filter((r) => r.method === 'POST').length === 2);
  await settled(seen, 20000);
  assert.deepEqual(seen.dialogs, [{ type: 'confirm', message: 'restart hmr-shop (2 containers)?' }]);
  const after = started();
  before.forEach((t, i) => assert.notEqual(after[i], t));
  assert.deepEqual(seen.errors, []);
  await p.context.close();
});
