// The node's timeline in headless Chromium: from the click on Events to
// the card drawn with 1,000 events (50 containers, each dying in turn with
// a code unlike its last, so that none fold), the median of ROUNDS, and
// the part of it the page's own script takes (the reply's arrival to the
// drawn list). Uses the browser tests' harness and their fake runtime.
// Usage: HULLMON_BIN=build/hullmon FAKE_RUNTIME=tests/fixtures/fake_runtime \
//        node bench/timeline.mjs [ROUNDS]
import { launchBrowser, startServer, openListed } from '../tests/browser/harness.mjs';

const ROUNDS = Number(process.argv[2] || 10);
const ids = Array.from({ length: 50 }, (_, i) => (1e11 + i).toString(16).padStart(12, '0') + 'a'.repeat(52));
let ps = '';
ids.forEach((id, i) => (ps += `${id}|c${i}|img|running|Up 1 hour|\n`));
let events = '';
for (let n = 0; n < 1000; n++) {
  const i = n % 50;
  const t = new Date(Date.now() - (1000 - n) * 1000).toISOString().replace('Z', '000000Z');
  events += `{"ContainerExitCode":${1 + (Math.floor(n / 50) % 2)},"ID":"${ids[i]}","Name":"c${i}","Status":"died","Time":"${t}","Type":"container","Attributes":{}}\n`;
}
const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];

const [browser, server] = await Promise.all([launchBrowser(), startServer({ runtime: 'docker' })]);
const whole = [];
const draw = [];
try {
  for (let r = 0; r < ROUNDS; r++) {
    const p = await openListed(browser, server, '/hullmon', { 'ps.out': ps, 'events.out': events });
    const { page } = p;
    await page.evaluate(() => {
      window.__done = new Promise((resolve) => {
        const list = document.getElementById('eventsList');
        new MutationObserver(() => {
          if (list.children.length >= 1000) resolve(performance.now());
        }).observe(list, { childList: true });
      });
      // The reply's arrival: the moment fetch's body is read as JSON.
      const json = Response.prototype.json;
      Response.prototype.json = function () {
        if (this.url.includes('action=events')) window.__arrived = performance.now();
        return json.call(this);
      };
    });
    const t0 = await page.evaluate(() => performance.now());
    await page.click('#eventsBtn');
    const t1 = await page.evaluate(() => window.__done);
    const arrived = await page.evaluate(() => window.__arrived);
    whole.push(t1 - t0);
    draw.push(t1 - arrived);
    await p.context.close();
  }
} finally {
  await Promise.all([browser.close(), server.stop()]);
}
console.log(`| what | median (ms) |\n|---|---|`);
console.log(`| click on Events to 1,000 entries drawn | ${median(whole).toFixed(1)} |`);
console.log(`| the reply's arrival to the entries drawn | ${median(draw).toFixed(1)} |`);
console.log(`| target: the entries drawn within 100 ms of the reply | ${median(draw) <= 100 ? 'yes' : 'no'} |`);
