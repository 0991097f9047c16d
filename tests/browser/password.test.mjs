// Where the node password goes when a browser opens the page: signed in
// through the browser's own prompt (Basic), the page's requests carry it in
// headers only; opened the old way with ?pwd=, no later request names it in
// its address; and neither the icon nor a click on the back link sends the
// page's address as Referer.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, startServer, until } from './harness.mjs';

const PASSWORD = 's3cret';
const LIST = 'a1|web|nginx|running|Up 2 hours|\n';

let browser;
let server;
before(async () => {
  [browser, server] = await Promise.all([launchBrowser(), startServer({ runtime: 'docker', password: PASSWORD })]);
  server.setRuntime({ 'ps.out': LIST });
});
after(async () => {
  await Promise.all([browser?.close(), server?.stop()]);
});

// Opens address in a fresh context (with Basic credentials when given),
// waits for the list, clicks the back link, and returns every request the
// browser sent: its address and its Referer (empty or absent: none).
async function walk(address, credentials) {
  const context = await browser.newContext(credentials ? { httpCredentials: credentials } : {});
  try {
    const page = await context.newPage();
    const sent = [];
    page.on('request', (r) => {
      const u = new URL(r.url());
      const h = r.headers();
      sent.push({ url: u.pathname + u.search, referer: h.referer });
    });
    const first = await page.goto(server.origin + address);
    assert.equal(first.status(), 200);
    await until(page, () => document.querySelectorAll('#rows tr').length === 1);
    await page.click('nav.top a');
    await until(page, () => location.pathname === '/');
    return sent;
  } finally {
    await context.close();
  }
}

describe('the password in a browser', () => {
  test('without it, the page asks for Basic credentials; JSON does not', async () => {
    // Headless Chromium ends a navigation that meets a challenge it cannot
    // answer, so the replies are read through the context's own requests.
    const context = await browser.newContext();
    try {
      const res = await context.request.get(server.origin + '/hullmon');
      assert.equal(res.status(), 401);
      assert.equal(res.headers()['www-authenticate'], 'Basic realm="hullmon", charset="UTF-8"');
      assert.equal(res.headers()['referrer-policy'], 'no-referrer');
      const json = await context.request.get(server.origin + '/hullmon?action=list');
      assert.equal(json.status(), 401);
      assert.equal(json.headers()['www-authenticate'], undefined);
    } finally {
      await context.close();
    }
  });

  test('signed in through the prompt: no address names it, no Referer leaves', async () => {
    const sent = await walk('/hullmon', { username: 'anyone', password: PASSWORD });
    const api = sent.filter((s) => s.url.startsWith('/hullmon?'));
    assert.ok(api.length >= 2, JSON.stringify(sent));
    for (const s of sent) {
      assert.ok(!s.url.includes(PASSWORD) && !s.url.includes('pwd='), s.url);
      assert.ok(!s.referer, `${s.url} sent Referer ${s.referer}`);
    }
    assert.ok(!sent.some((s) => s.url === '/favicon.ico'), 'the page asked for /favicon.ico');
    assert.equal(sent.at(-1).url, '/');
  });

  test('opened with ?pwd=: later requests send it in the header alone', async () => {
    const sent = await walk(`/hullmon?pwd=${PASSWORD}`);
    const later = sent.slice(1);
    assert.ok(
      later.some((s) => s.url.startsWith('/hullmon?action=list')),
      JSON.stringify(sent),
    );
    for (const s of later) {
      assert.ok(!s.url.includes(PASSWORD), s.url);
      assert.ok(!s.referer, `${s.url} sent Referer ${s.referer}`);
    }
    assert.ok(!sent.some((s) => s.url === '/favicon.ico'), 'the page asked for /favicon.ico');
  });
});
