// The page under its own Content-Security-Policy: the list draws, the log
// card opens and searches with a regular expression, the details and Events
// cards open and the theme changes without one report of a violation, alone and framed by its own origin; and a page on another
// origin (another port) cannot frame /hullmon?embed=1, unless
// HULLMON_FRAME_ANCESTORS names that origin.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, until } from './harness.mjs';

const ID = 'a1b2c3d4e5f6';
const FILES = {
  'ps.out': `${ID}|web|nginx:1.25|running|Up 2 hours|0.0.0.0:8080->80/tcp\n`,
  'stats.out': `${ID}|0.50%|12MiB / 64MiB\n`,
  'logs.out': 'line 1 \x1b[31mred\x1b[0m\nline 2\n',
  'inspect.out': JSON.stringify({ id: ID, nm: '/web', st: { Status: 'running', Running: true } }) + '\n',
  'events.out': '',
};

let browser;
let node; // the page's own server: the default policy, frame-ancestors 'self'
let other; // a host on another origin (another port)
let allowing; // a node whose HULLMON_FRAME_ANCESTORS names that other origin
before(async () => {
  [browser, node, other] = await Promise.all([launchBrowser(), startServer(), startServer()]);
  allowing = await startServer({ env: { HULLMON_FRAME_ANCESTORS: other.origin } });
  for (const s of [node, other, allowing]) s.setRuntime(FILES);
});
after(async () => {
  await Promise.all([browser?.close(), node?.stop(), other?.stop(), allowing?.stop()]);
});

// Opens address in a fresh context that records, in every frame, each
// securitypolicyviolation event, and every console message that names the
// policy. Returns the page and both records.
async function open(address) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`);
    });
  });
  const page = await context.newPage();
  const console = [];
  const errors = [];
  page.on('console', (m) => {
    if (/Content.Security.Policy|frame-ancestors/i.test(m.text())) console.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(address);
  return { context, page, console, errors };
}

// The violations each frame of the page reported.
async function violations(page) {
  const all = [];
  for (const f of page.frames()) all.push(...(await f.evaluate(() => window.__violations || []).catch(() => [])));
  return all;
}

// Writes a host page into a server's folder that frames `src`, and returns
// its address on that server.
function host(server, name, src) {
  fs.writeFileSync(
    path.join(server.www, name),
    `<!DOCTYPE html><html><head><title>host</title></head><body><iframe id='f' title='docker' src='${src}' ` +
      `width='1000' height='800'></iframe></body></html>\n`,
  );
  return `${server.origin}/${name}`;
}

// The frame that holds the dashboard, once the list has drawn in it.
async function dashboardFrame(page) {
  let frame;
  const deadline = Date.now() + 5000;
  while (!(frame = page.frames().find((f) => f !== page.mainFrame() && /\/hullmon\?embed=1/.test(f.url())))) {
    if (Date.now() > deadline) throw new Error('no frame holds the dashboard');
    await new Promise((r) => setTimeout(r, 20));
  }
  await until(frame, () => document.querySelectorAll('#rows tr').length === 1);
  return frame;
}

describe('the page under its Content-Security-Policy', () => {
  test('alone: list, logs, details, Events and theme, with no violation', async () => {
    const p = await open(node.origin + '/hullmon');
    const { page } = p;
    try {
      await until(page, () => document.querySelectorAll('#rows tr').length === 1);
      assert.equal(await page.$eval('#k-total', (e) => e.textContent), '1');

      await page.getByRole('button', { name: 'logs web' }).click();
      await until(page, () => document.querySelectorAll('#logBody .ln').length === 2);
      // The escape's colour is a class of the style sheet, its text plain.
      assert.equal(await page.$eval('#logBody .ln', (e) => e.textContent), 'line 1 red');
      // A regular expression in the log search (run in a worker made from a
      // blob: address, as worker-src allows).
      await page.fill('#logSearch', '/l.ne [0-9]/');
      await until(page, () => document.querySelectorAll('#logBody mark').length === 2);
      await page.getByRole('button', { name: 'Close logs' }).click();

      await page.getByRole('button', { name: 'details web' }).click();
      await until(page, () => !/^loading/.test(document.getElementById('detailWhy').textContent));
      await page.getByRole('button', { name: 'Close details' }).click();

      await page.getByRole('button', { name: /^Events/ }).click();
      await until(page, () => !document.getElementById('eventsCard').classList.contains('hide'));

      const before = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
      await page.click('#themeBtn');
      const now = await page.evaluate(() => document.documentElement.getAttribute('data-theme'));
      assert.notEqual(now, before);
      // The style sheet applies: the theme's colours reach the body.
      const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      const first = await bg();
      await page.click('#themeBtn');
      assert.notEqual(await bg(), first);
      // The back link's look moved from a style attribute to the sheet.
      assert.equal(await page.$eval('nav.top a', (a) => getComputedStyle(a).textDecorationLine), 'none');

      assert.deepEqual(await violations(page), []);
      assert.deepEqual(p.console, []);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.context.close();
    }
  });

  test('framed by its own origin: drawn, with no violation', async () => {
    const p = await open(host(node, 'same.html', '/hullmon?embed=1'));
    try {
      const frame = await dashboardFrame(p.page);
      assert.equal(await frame.evaluate(() => document.documentElement.className), 'embedded');
      assert.deepEqual(await violations(p.page), []);
      assert.deepEqual(p.console, []);
      assert.deepEqual(p.errors, []);
    } finally {
      await p.context.close();
    }
  });

  test('a page on another origin cannot frame it', async () => {
    const p = await open(host(other, 'foreign.html', `${node.origin}/hullmon?embed=1`));
    try {
      // Chromium reports the refusal on the framing page's console.
      const deadline = Date.now() + 5000;
      while (!p.console.some((m) => /frame-ancestors/.test(m))) {
        if (Date.now() > deadline) throw new Error('no refusal of the frame was reported');
        await new Promise((r) => setTimeout(r, 20));
      }
      // And no dashboard runs in the frame.
      for (const f of p.page.frames()) {
        if (f === p.page.mainFrame()) continue;
        const drawn = await f.evaluate(() => document.getElementById('rows') !== null).catch(() => false);
        assert.equal(drawn, false, `the dashboard runs in a frame of ${other.origin}`);
      }
    } finally {
      await p.context.close();
    }
  });

  test('HULLMON_FRAME_ANCESTORS lets the host on that origin frame it', async () => {
    const p = await open(host(other, 'allowed.html', `${allowing.origin}/hullmon?embed=1`));
    try {
      const frame = await dashboardFrame(p.page);
      assert.equal(await frame.evaluate(() => document.documentElement.className), 'embedded');
      assert.deepEqual(await violations(p.page), []);
      assert.deepEqual(p.console, []);
    } finally {
      await p.context.close();
    }
  });
});
