// What happened, in the page: the Events card with a crash loop's deaths
// folded and narrowed by the search, the log card's Timestamps and window
// choices (asked of the program as since, until and timestamps), and the
// details card's timeline whose "logs before" opens the lines up to a death.
// The fake runtime prints events recorded from podman 4.3.1.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { browser, done, node, openListed, openLogs, settled, shareBrowserAndNode, until } from './harness.mjs';

// The page shows times on the browser's clock: the browser runs in UTC.
process.env.TZ = 'UTC';

const CRASH = { id: 'f0a7362a2683' + 'b'.repeat(52), name: 'crash' };
const WEB = { id: '0969ae344bb3' + 'c'.repeat(52), name: 'web' };
const PS =
  `${CRASH.id}|crash|localhost/hullmon-sandbox:latest|running|Up 1 second|\n` +
  `${WEB.id}|web|localhost/hullmon-sandbox:latest|exited|Exited (137) 2 minutes ago|\n`;

/** A podman event line at 09:38:ss of the recorded day. */
const ev = (c, status, ss, more = '') =>
  `{${more}"ID":"${c.id}","Image":"localhost/hullmon-sandbox:latest","Name":"${c.name}","Status":"${status}",` +
  `"Time":"2026-12-13T09:38:${ss}.500000000Z","Type":"container","Attributes":{}}\n`;
const EVENTS =
  ev(CRASH, 'create', '01') +
  ev(CRASH, 'start', '02') +
  ev(CRASH, 'died', '10', '"ContainerExitCode":3,') +
  ev(CRASH, 'restart', '10') +
  ev(CRASH, 'start', '11') +
  ev(CRASH, 'died', '20', '"ContainerExitCode":3,') +
  ev(CRASH, 'restart', '20') +
  ev(CRASH, 'start', '21') +
  ev(WEB, 'kill', '25') +
  ev(WEB, 'died', '26', '"ContainerExitCode":137,') +
  ev(CRASH, 'died', '30', '"ContainerExitCode":3,');

shareBrowserAndNode();

const open = (files, opts = {}) =>
  openListed(browser, node, '/hullmon', { 'ps.out': PS, 'events.out': EVENTS, ...files }, { ...opts });

const entries = (page, id) =>
  page.$$eval(`#${id} li`, (ls) => ls.map((l) => l.textContent.replace(/\s+/g, ' ').trim()));

describe('the Events card', () => {
  test('the node: a crash loop folded, a kill and its death, narrowed by the search', async () => {
    const p = await open({});
    const { page, seen } = p;
    await page.click('#eventsBtn');
    await until(page, () => document.querySelectorAll('#eventsList li').length > 0);
    assert.deepEqual(await entries(page, 'eventsList'), [
      'crash died with code 3 \u00d73 between 09:38:10 and 09:38:30 logs before',
      'web died with code 137 at 09:38:26 logs before',
      'web was killed at 09:38:25',
    ]);
    assert.ok(
      seen.requests.some((r) => /[?&]action=events&since=3600(&|$)/.test(r.url)),
      JSON.stringify(seen.requests),
    );
    await page.fill('#q', 'web');
    assert.equal((await entries(page, 'eventsList')).length, 2);
    assert.equal(await page.textContent('#eventsNote'), '1 more outside the search.');
    await page.selectOption('#eventsSince', '86400');
    await settled(seen);
    assert.ok(seen.requests.some((r) => /[?&]action=events&since=86400(&|$)/.test(r.url)));
    await done(p);
  });
});

describe('the Events card, over the week', () => {
  // A container the list no longer holds, dead the day before: the
  // recorder may hold its lines, so its death keeps "logs before".
  const GONE = { id: '5d1e0be1c0de' + 'd'.repeat(52), name: 'gone' };
  const week =
    `{"ID":"${GONE.id}","Image":"x","Name":"gone","Status":"died","ContainerExitCode":1,` +
    `"Time":"2026-12-12T23:59:58.000000000Z","Type":"container","Attributes":{}}\n`;

  test("each day under its date; a removed container's death opens its lines before", async () => {
    const p = await open({ 'events.out': EVENTS + week, 'logs.out': '2026-12-12T23:59:57.000000000Z last words\n' });
    const { page, seen } = p;
    await page.click('#eventsBtn');
    await until(page, () => document.querySelectorAll('#eventsList li').length > 0);
    await page.selectOption('#eventsSince', '604800');
    await settled(seen);
    assert.ok(seen.requests.some((r) => /[?&]action=events&since=604800(&|$)/.test(r.url)));
    await until(page, () => document.querySelector('#eventsList li').textContent === '2026-12-13');
    assert.deepEqual(await entries(page, 'eventsList'), [
      '2026-12-13',
      'crash died with code 3 \u00d73 between 09:38:10 and 09:38:30 logs before',
      'web died with code 137 at 09:38:26 logs before',
      'web was killed at 09:38:25',
      '2026-12-12',
      'gone (removed) died with code 1 at 23:59:58 logs before',
    ]);
    assert.equal(await page.locator('#eventsList').getByRole('button', { name: 'details gone' }).count(), 0);
    await page.getByRole('button', { name: 'logs before gone died, died with code 1 at 23:59:58' }).click();
    await until(page, () => document.querySelectorAll('#logBody .ln').length > 0);
    assert.equal(await page.textContent('#logTitle'), 'Logs \u2014 gone, before it died at 23:59:58 (code 1)');
    const asked = seen.requests.filter((r) => /action=logs/.test(r.url)).at(-1).url;
    const until_ = Date.parse('2026-12-12T23:59:58Z') / 1000 + 1;
    // The events reply names a container by its first 12 characters.
    assert.match(asked, new RegExp(`&cid=${GONE.id.slice(0, 12)}&until=${until_}&timestamps=1$`));
    await done(p);
  });
});

describe("the details card's timeline", () => {
  test("an entry shows its container's last 24 hours; logs before opens the lines up to its death", async () => {
    const p = await open({ 'logs.out': '2026-12-13T09:38:29.000000000Z count 3\n' });
    const { page, seen } = p;
    await page.click('#eventsBtn');
    await until(page, () => document.querySelectorAll('#eventsList li').length > 0);
    await page.locator('#eventsList').getByRole('button', { name: 'details crash' }).click();
    await until(page, () => document.querySelectorAll('#detailEventsBody li').length > 0);
    assert.ok(seen.requests.some((r) => /action=events&since=86400&cid=f0a7362a2683/.test(r.url)));
    assert.deepEqual(await entries(page, 'detailEventsBody'), [
      'died with code 3 \u00d73 between 09:38:10 and 09:38:30 logs before',
      'start at 09:38:02',
      'create at 09:38:01',
    ]);
    await page
      .locator('#detailEventsBody')
      .getByRole('button', { name: /^logs before crash died/ })
      .click();
    await until(page, () => document.querySelectorAll('#logBody .ln').length > 0);
    assert.equal(await page.textContent('#logTitle'), 'Logs \u2014 crash, before it died at 09:38:30 (code 3)');
    const asked = seen.requests.filter((r) => /action=logs/.test(r.url)).at(-1).url;
    const until_ = Date.parse('2026-12-13T09:38:30Z') / 1000 + 1;
    assert.match(asked, new RegExp(`&cid=${CRASH.id}&until=${until_}&timestamps=1`));
    assert.equal(await page.getAttribute('#logTimes', 'aria-pressed'), 'true');
    await done(p);
  });
});

describe('the log card', () => {
  test('Timestamps is kept under hullmon_log_times; the window choice asks for since', async () => {
    const p = await open({ 'logs.out': 'one\ntwo\n' });
    const { page, seen } = p;
    await openLogs(page);
    const logsAsked = () => seen.requests.filter((r) => /action=logs/.test(r.url)).map((r) => r.url);
    assert.doesNotMatch(logsAsked()[0], /since|until|timestamps/);
    await page.click('#logTimes');
    await until(page, () => document.getElementById('logTimes').getAttribute('aria-pressed') === 'true');
    await settled(seen);
    assert.equal(await page.evaluate(() => localStorage.getItem('hullmon_log_times')), '1');
    await page.selectOption('#logSince', '300');
    await settled(seen);
    const last = () => logsAsked().at(-1);
    assert.match(last(), /&since=\d+&timestamps=1/);
    const since = Number(/since=(\d+)/.exec(last())[1]);
    assert.ok(Math.abs(Date.now() / 1000 - 300 - since) < 60, 'since ' + since);
    await done(p);
  });
});
