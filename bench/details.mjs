// The details card's cost on a real engine: from the click on a row's
// details button to the card drawn with its headline, the median and the
// slowest of ROUNDS opens (target: a median within 300 ms on the sandbox's
// Docker Engine), and how many engine commands one opening runs (one).
//
// Usage: HULLMON_BIN=build/hullmon FAKE_RUNTIME=tests/fixtures/fake_runtime \
//        DOCKER_HOST=$(scripts/sandbox.sh dockerd-up) node bench/details.mjs
// The engine must hold the sandbox's samples (sample-unhealthy among them).
// DETAILS_ROUNDS (default 20); DOCKER_BIN (default /usr/bin/docker). Prints
// a Markdown table.
import { launchBrowser, openPage, startServer, listed, settled } from '../tests/browser/harness.mjs';

const ROUNDS = Number(process.env.DETAILS_ROUNDS || 20);
const HOST = process.env.DOCKER_HOST;
if (!HOST) throw new Error('set DOCKER_HOST to the sandbox Docker Engine (scripts/sandbox.sh dockerd-up)');
const BIN = process.env.DOCKER_BIN || '/usr/bin/docker';
const NAME = 'sample-unhealthy';

const median = (a) => {
  const s = [...a].sort((x, y) => x - y);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const server = await startServer({ runtime: 'custom', dockerBin: BIN, env: { DOCKER_HOST: HOST } });
const browser = await launchBrowser();
try {
  const p = await openPage(browser, server, '/hullmon');
  await listed(p.page);
  await settled(p.seen, 15000);
  const times = [];
  let inspects = 0;
  for (let i = 0; i < ROUNDS; i++) {
    const before = p.seen.requests.length;
    // The clock runs in the page: from the click's event to the first frame
    // after the headline left its loading text.
    const took = await p.page.evaluate(
      (name) =>
        new Promise((resolve) => {
          const why = document.getElementById('detailWhy');
          const button = document.querySelector(`#rows button[aria-label="details ${name}"]`);
          let start = 0;
          const seen = new MutationObserver(() => {
            if (/^loading/.test(why.textContent)) return;
            seen.disconnect();
            requestAnimationFrame(() => resolve(performance.now() - start));
          });
          seen.observe(why, { childList: true, characterData: true, subtree: true });
          start = performance.now();
          button.click();
        }),
      NAME,
    );
    times.push(took);
    await settled(p.seen, 15000);
    inspects = Math.max(inspects, p.seen.requests.slice(before).filter((r) => /action=inspect/.test(r.url)).length);
    await p.page.click('#detailClose');
  }
  const ms = (v) => v.toFixed(1);
  const med = median(times);
  console.log('| Details card on the Docker Engine sandbox | |');
  console.log('|---|---|');
  console.log(
    `| click to drawn card: median, slowest of ${ROUNDS} opens | ${ms(med)} ms, ${ms(Math.max(...times))} ms |`,
  );
  console.log(`| inspect requests per opening (one engine command each) | ${inspects} |`);
  console.log(`| target: median within 300 ms | ${med <= 300 ? 'yes' : 'no'} |`);
  await p.context.close();
} finally {
  await browser.close();
  await server.stop();
}
