// The README's pictures of the page (scripts/screenshots.sh, `make
// screenshots`): the sandbox's containers through lighttpd; in the light
// theme with the log card of the sample that crashed open, in the dark
// theme with the details card of the crash loop open (why, and its last
// deaths).
//
// Inputs (environment): as harness.mjs, and SANDBOX_DOCKER_BIN, the
// sandbox's podman; SHOTS_DIR, where the pictures go.
import path from 'node:path';

const { launchBrowser, openPage, startServer } = await import('./harness.mjs');

const dockerBin = process.env.SANDBOX_DOCKER_BIN;
const out = process.env.SHOTS_DIR;
if (!dockerBin || !out) throw new Error('set SANDBOX_DOCKER_BIN and SHOTS_DIR');

// The row that needs attention, whose logs the card shows.
const CRASHED = 'sample-crash';
// The container that keeps dying, whose details the card shows.
const LOOP = 'sample-crashloop';

const [browser, server] = await Promise.all([launchBrowser(), startServer({ runtime: 'custom', dockerBin })]);
try {
  for (const theme of ['light', 'dark']) {
    const { page, context } = await openPage(browser, server, '/hullmon', {
      colorScheme: theme,
      // Tall enough for the whole page: the log card draws its lines only
      // where they are in view.
      viewport: { width: 1100, height: 1040 },
    });
    // Every row drawn, CPU and memory filled in for the running ones.
    const wait = { timeout: 30000, polling: 100 };
    await page.waitForFunction((name) => document.getElementById('rows')?.textContent.includes(name), CRASHED, wait);
    await page.waitForFunction(() => /\d%/.test(document.getElementById('rows')?.textContent || ''), null, wait);
    if (theme === 'light') {
      await page.getByRole('button', { name: `logs ${CRASHED}`, exact: true }).click();
      await page.waitForFunction(() => document.querySelectorAll('#logBody .ln').length > 0, null, wait);
      await page.evaluate(() => window.scrollTo(0, 0));
    } else {
      // A few deaths first, so the timeline folds a run of them.
      await page.waitForTimeout(8000);
      await page.getByRole('button', { name: `details ${LOOP}`, exact: true }).click();
      await page.waitForFunction(
        () => /died with code 3/.test(document.getElementById('detailEventsBody')?.textContent || ''),
        null,
        wait,
      );
      await page.evaluate(() => document.getElementById('detailCard').scrollIntoView());
    }
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(out, `page-${theme}.png`) });
    await context.close();
  }
} finally {
  await Promise.all([browser.close(), server.stop()]);
}
