// The log card as a terminal shows a log: colours, sequences removed, the
// progress line in its last state, hostile lines kept as text, the newest
// line in view; search, only the matching lines, wrap and download; and a
// followed log that keeps growing, with a marker where lines went missing.
// A fake runtime stands behind the program; its log holds every kind of
// sequence the card handles.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  browser,
  done as closeClean,
  listed,
  node,
  openListed,
  openLogs,
  screenshot,
  settled,
  shareBrowserAndNode,
  until,
} from './harness.mjs';

const DASH = '\u2014';
const E = '\x1b';
const ST = E + '\\';

const WEB = { id: '3f2a9c1d7e5b' + '4'.repeat(52), name: 'web' };
const PS = `${WEB.id}|web|nginx:1.25-alpine|running|Up 2 hours|\n`;

// Every kind of sequence and control character, then hostile lines, then
// plain lines enough that the view scrolls. [what the runtime prints, what
// the card shows]
const SHOWN = [
  [`${E}[1;31mERROR${E}[0m disk full`, 'ERROR disk full'],
  [`${E}[32mINFO${E}[0m ${E}[90m03:02:02${E}[0m request 1 ok`, 'INFO 03:02:02 request 1 ok'],
  ['progress 10%\rprogress 50%\rprogress 100%', 'progress 100%'],
  [`${E}[2;3;4mdim italic underline${E}[22;23;24m plain`, 'dim italic underline plain'],
  [`${E}[38;5;196m256 red${E}[0m ${E}[48;2;0;64;128mtrue blue${E}[49m`, '256 red true blue'],
  [`${E}[2K${E}[1Gcleared ${E}[?25l${E}]0;a title\x07${E}Pq#0;2${ST}done${E}`, 'cleared done'],
  ['tab\there \x01\x07\x08\x7fbell', 'tab\there bell'],
  ['crlf line\r', 'crlf line'],
  ['<img src=x onerror="window.__pwned=1">', '<img src=x onerror="window.__pwned=1">'],
  ['</pre><script>window.__pwned=2</script>', '</pre><script>window.__pwned=2</script>'],
  [`${E}]8;;javascript:window.__pwned=3${ST}click me${E}]8;;${ST}`, 'click me'],
  [`${E}[38;2;red;0;0mnot a colour`, 'ed;0;0mnot a colour'],
  [`${E}[38;2;1;2;3);background:url(javascript:x)mstyled?`, ';background:url(javascript:x)mstyled?'],
  ...Array.from({ length: 40 }, (_, i) => [`plain ${i + 1}`, `plain ${i + 1}`]),
];
const LOG = SHOWN.map(([raw]) => raw).join('\n') + '\n';

shareBrowserAndNode();

const open = (files, opts = {}) => openListed(browser, node, '/hullmon', { 'ps.out': PS, ...files }, opts);

// No line's markup or escape ran as script.
async function done(p) {
  assert.equal(await p.page.evaluate(() => window.__pwned), undefined);
  await closeClean(p);
}

// The lines as the card shows them, only those shown.
const shownLines = (page) =>
  page.$$eval('#logBody .ln', (ls) => ls.filter((l) => l.offsetParent !== null).map((l) => l.textContent));
const atBottom = (page) => page.$eval('#logBody', (b) => b.scrollTop + b.clientHeight >= b.scrollHeight - 4);
// Waits until the worker has answered the regular expression typed (the
// count says it is busy until then).
const searched = (page) =>
  until(page, () => document.getElementById('logMatches').getAttribute('aria-busy') !== 'true');

describe('what the card draws', () => {
  test('colours as spans of the class table, sequences removed, hostile lines as text, the newest line in view', async () => {
    const p = await open({ 'logs.out': LOG }, { viewport: { width: 1100, height: 600 } });
    const { page } = p;
    // Push the card below the fold, as on a node with many containers.
    await page.$eval('#empty', (e) => {
      e.classList.remove('hide');
      e.style.height = '2000px';
    });
    await openLogs(page);
    assert.deepEqual(
      await shownLines(page),
      SHOWN.map(([, text]) => text),
    );

    // Every node under the body is a block of lines, a line, a run's span
    // or a text; spans carry classes of the table and rgb() colours only.
    const odd = await page.$eval('#logBody', (b) => {
      const bad = [];
      for (const e of b.querySelectorAll('*')) {
        const attrs = [...e.attributes]
          .map((a) => a.name)
          .sort()
          .join(',');
        const block = e.parentNode === b ? 'lc' : e.parentNode.parentNode === b ? 'ln' : '';
        if (e.tagName !== 'SPAN') bad.push(e.outerHTML);
        else if (block) {
          if (attrs !== 'class' || e.className !== block) bad.push(e.outerHTML);
        } else if (![...e.classList].every((c) => /^a-(b|d|i|u|f\d\d?|g\d\d?)$/.test(c))) bad.push(e.outerHTML);
        else if (!/^(class|class,style|style)$/.test(attrs)) bad.push(e.outerHTML);
        else if (
          !/^((color|background-color): rgb\(\d{1,3}, \d{1,3}, \d{1,3}\); ?)*$/.test(e.getAttribute('style') || '')
        )
          bad.push(e.outerHTML);
      }
      return bad;
    });
    assert.deepEqual(odd, []);
    assert.doesNotMatch(await page.$eval('#logBody', (b) => b.textContent), /[\x00-\x08\x0a-\x1f\x7f-\x9f]/);

    // The runs of the first lines, with what the browser makes of them.
    const runs = await page.$$eval('#logBody .ln', (ls) =>
      ls.slice(0, 5).map((l) =>
        [...l.childNodes].map((n) => {
          if (n.nodeType === 3) return ['', n.textContent];
          const s = getComputedStyle(n);
          return [
            n.className,
            n.textContent,
            s.fontWeight,
            s.color !== getComputedStyle(l).color,
            n.getAttribute('style') || '',
          ];
        }),
      ),
    );
    assert.deepEqual(runs, [
      [
        ['a-b a-f1', 'ERROR', '700', true, ''],
        ['', ' disk full'],
      ],
      [
        ['a-f2', 'INFO', '400', true, ''],
        ['', ' '],
        ['a-f8', '03:02:02', '400', true, ''],
        ['', ' request 1 ok'],
      ],
      [['', 'progress 100%']],
      [
        ['a-d a-i a-u', 'dim italic underline', '400', false, ''],
        ['', ' plain'],
      ],
      [
        ['', '256 red', '400', true, 'color: rgb(255, 0, 0);'],
        ['', ' '],
        ['', 'true blue', '400', false, 'background-color: rgb(0, 64, 128);'],
      ],
    ]);

    // Opened at its bottom, in view, the title focused.
    assert.equal(await atBottom(page), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'logTitle');
    const inView = await page.$eval('#logCard', (c) => {
      const r = c.getBoundingClientRect();
      return r.top >= 0 && r.top < innerHeight;
    });
    assert.equal(inView, true);
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} web (last 100 lines)`);
    await page.$eval('#logBody', (b) => {
      b.scrollTop = 0;
    });
    await screenshot(page, 'logs-colours');
    await done(p);
  });

  test('the basic colours follow the theme; with more contrast they are the text colour, bold kept', async () => {
    const cases = [
      // theme, contrast, red of ERROR
      ['dark', 'no-preference', 'rgb(255, 105, 97)'],
      ['light', 'no-preference', 'rgb(196, 22, 28)'],
      ['dark', 'more', 'rgb(255, 255, 255)'],
      ['light', 'more', 'rgb(0, 0, 0)'],
    ];
    const got = [];
    for (const [theme, contrast] of cases) {
      const p = await open({ 'logs.out': LOG }, { storage: { kelm_theme: theme } });
      await p.page.emulateMedia({ contrast });
      await openLogs(p.page);
      got.push([
        theme,
        contrast,
        ...(await p.page.$eval('#logBody .a-f1', (e) => [getComputedStyle(e).color, getComputedStyle(e).fontWeight])),
      ]);
      await p.page.$eval('#logBody', (b) => {
        b.scrollTop = 0;
      });
      await screenshot(p.page, `logs-colours-${theme}-contrast-${contrast}`);
      await done(p);
    }
    assert.deepEqual(
      got,
      cases.map((c) => [...c, '700']),
    );
  });
});

describe('reading the lines', () => {
  test('search marks and counts, Enter moves, /regex/, an invalid one, only the matching lines', async () => {
    const p = await open({ 'logs.out': LOG });
    const { page } = p;
    await openLogs(page);
    const state = () =>
      page.evaluate(() => ({
        count: document.getElementById('logMatches').textContent,
        marks: [...document.querySelectorAll('#logBody mark')].map((m) => m.textContent),
        cur: [...document.querySelectorAll('#logBody mark.cur')].map((m) => m.closest('.ln').textContent),
        invalid: document.getElementById('logSearch').getAttribute('aria-invalid'),
      }));
    assert.equal(await page.getAttribute('#logMatches', 'aria-live'), 'polite');
    await page.fill('#logSearch', 'plain 1');
    assert.deepEqual(await state(), {
      count: '11 matches',
      marks: Array(11).fill('plain 1'),
      cur: [],
      invalid: 'false',
    });
    await page.press('#logSearch', 'Enter');
    await page.press('#logSearch', 'Enter');
    assert.deepEqual((await state()).cur, ['plain 10']);
    await screenshot(page, 'logs-search');
    // Back past the first match to the last.
    await page.press('#logSearch', 'Shift+Enter');
    await page.press('#logSearch', 'Shift+Enter');
    assert.deepEqual((await state()).cur, ['plain 19']);
    const curInView = await page.$eval('#logBody', (b) => {
      const m = b.querySelector('mark.cur').getBoundingClientRect();
      const r = b.getBoundingClientRect();
      return m.top >= r.top && m.bottom <= r.bottom;
    });
    assert.equal(curInView, true);

    await page.fill('#logSearch', 'ERROR');
    assert.deepEqual(await state(), { count: '2 matches', marks: ['ERROR', 'error'], cur: [], invalid: 'false' });
    await page.fill('#logSearch', '/req\\w+ \\d/');
    await searched(page);
    assert.deepEqual(await state(), { count: '1 match', marks: ['request 1'], cur: [], invalid: 'false' });
    await page.fill('#logSearch', '/(/');
    assert.deepEqual(await state(), { count: 'invalid regular expression', marks: [], cur: [], invalid: 'true' });

    await page.fill('#logSearch', '/^(error|info)/');
    await searched(page);
    await page.click('#logOnly');
    assert.equal(await page.getAttribute('#logOnly', 'aria-pressed'), 'true');
    assert.deepEqual(await shownLines(page), ['ERROR disk full', 'INFO 03:02:02 request 1 ok']);
    await screenshot(page, 'logs-only-matching');
    // Without a query, as with an invalid one, every line matches.
    for (const q of ['', '/(/']) {
      await page.fill('#logSearch', q);
      assert.equal((await shownLines(page)).length, SHOWN.length, q);
    }
    await page.fill('#logSearch', '/^(error|info)/');
    await searched(page);
    await page.click('#logOnly');
    assert.equal(await page.getAttribute('#logOnly', 'aria-pressed'), 'false');
    assert.equal((await shownLines(page)).length, SHOWN.length);
    await done(p);
  });

  test('wrap is on by default, remembered when turned off; long lines then scroll sideways', async () => {
    const long = 'x'.repeat(3000);
    const p = await open({ 'logs.out': `${long}\nshort\n` });
    const { page } = p;
    await openLogs(page);
    const look = () =>
      page.$eval('#logBody', (b) => [
        document.getElementById('logWrap').getAttribute('aria-pressed'),
        getComputedStyle(b).whiteSpace,
        b.scrollWidth > b.clientWidth,
        localStorage.getItem('hullmon_log_wrap'),
      ]);
    assert.deepEqual(await look(), ['true', 'pre-wrap', false, null]);
    await page.click('#logWrap');
    assert.deepEqual(await look(), ['false', 'pre', true, '0']);
    await page.reload();
    await listed(page);
    await openLogs(page);
    assert.deepEqual(await look(), ['false', 'pre', true, '0']);
    await page.click('#logWrap');
    assert.deepEqual(await look(), ['true', 'pre-wrap', false, '1']);
    await done(p);
  });

  test('download: the name and the UTC time, the plain text, no request', async () => {
    const p = await open({ 'logs.out': LOG });
    const { page, seen } = p;
    await openLogs(page);
    const asked = seen.requests.length;
    const t0 = new Date();
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#logDownload')]);
    const t1 = new Date();
    const name = download.suggestedFilename();
    const m = /^web-(\d{4})(\d\d)(\d\d)T(\d\d)(\d\d)(\d\d)Z\.log$/.exec(name);
    assert.ok(m, name);
    const at = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
    assert.ok(at >= Math.floor(t0 / 1000) * 1000 && at <= t1.getTime(), name);
    const text = await new Promise((resolve, reject) => {
      download.createReadStream().then((s) => {
        let out = '';
        s.setEncoding('utf8');
        s.on('data', (d) => {
          out += d;
        });
        s.on('end', () => resolve(out));
        s.on('error', reject);
      }, reject);
    });
    assert.equal(text, SHOWN.map(([, t]) => t).join('\n') + '\n');
    assert.equal(seen.requests.length, asked);
    await done(p);
  });
});

describe('a followed log', () => {
  const numbered = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => `line ${a + i}`);
  const log = (a, b) => numbered(a, b).join('\n') + '\n';

  test('lines that come to an empty log came since it was opened; a failed reply leaves them', async () => {
    const p = await open({ 'logs.out': '' });
    const { page } = p;
    await page
      .locator('#rows tr')
      .first()
      .getByRole('button', { name: /^logs / })
      .click();
    await until(page, () => document.getElementById('logBody').textContent === '(empty)');
    await page.click('#logFollow');
    node.setRuntime({ 'ps.out': PS, 'logs.all': log(1, 3) });
    await until(page, () => document.querySelectorAll('#logBody .ln').length === 3);
    assert.deepEqual(await shownLines(page), numbered(1, 3));
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} web (3 lines since you opened it)`);

    // A followed reply that fails leaves the lines; the title says why,
    // until a reply comes again.
    node.setRuntime({ 'ps.out': PS, 'logs.out': 'Error: No such container: web\n', 'logs.exit': '1' });
    await until(page, () => document.getElementById('logTitle').textContent.includes('error'));
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} web (3 lines since you opened it; error: unknown)`);
    assert.deepEqual(await shownLines(page), numbered(1, 3));
    node.setRuntime({ 'ps.out': PS, 'logs.all': log(1, 4) });
    await until(page, () => document.querySelectorAll('#logBody .ln').length === 4);
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} web (4 lines since you opened it)`);
    await done(p);
  });

  test('grows by every new line once, in order; a jump past one reply shows the marker', async () => {
    // The fake prints the last 100 lines of logs.all, as --tail 100 does.
    const p = await open({ 'logs.all': log(1, 100) });
    const { page } = p;
    await openLogs(page);
    await page.fill('#logSearch', 'line 2');
    await page.click('#logFollow');
    for (const n of [140, 180, 220]) {
      node.setRuntime({ 'ps.out': PS, 'logs.all': log(1, n) });
      await until(page, (want) => document.querySelectorAll('#logBody .ln').length === want, n);
    }
    assert.deepEqual(await shownLines(page), numbered(1, 220));
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} web (220 lines since you opened it)`);
    assert.equal(await atBottom(page), true);
    // New lines are searched as they come: line 2, 20..29, 200..220.
    assert.equal(await page.textContent('#logMatches'), '32 matches');

    // A new query marks the lines in view at once and the others as they
    // come into view; Enter reaches a match far above.
    await page.fill('#logSearch', 'line 1');
    assert.equal(await page.textContent('#logMatches'), '111 matches');
    await page.$eval('#logBody', (b) => {
      b.scrollTop = 0;
    });
    await until(page, () => document.querySelectorAll('#logBody .lc:first-child mark').length === 12);
    await page.$eval('#logBody', (b) => {
      b.scrollTop = b.scrollHeight;
    });
    await page.press('#logSearch', 'Enter');
    const cur = await page.$eval('#logBody mark.cur', (m) => {
      const r = m.getBoundingClientRect();
      const v = document.getElementById('logBody').getBoundingClientRect();
      return [m.closest('.ln').textContent, r.top >= v.top && r.bottom <= v.bottom];
    });
    assert.deepEqual(cur, ['line 1', true]);

    node.setRuntime({ 'ps.out': PS, 'logs.all': log(1, 520) });
    await until(page, () => document.querySelectorAll('#logBody .ln').length === 321);
    const lines = await shownLines(page);
    assert.deepEqual(lines.slice(218, 222), [
      'line 219',
      'line 220',
      '\u2026 lines may be missing here \u2026',
      'line 421',
    ]);
    assert.equal(await page.$eval('#logBody .gap', (g) => g.previousSibling.textContent), 'line 220');
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} web (320 lines since you opened it)`);
    await screenshot(page, 'logs-followed');

    // Reload starts again from the reply's 100 lines.
    await page.click('#logFollow');
    await settled(p.seen);
    await page.click('#logReload');
    await until(page, () => document.querySelectorAll('#logBody .ln').length === 100);
    assert.deepEqual(await shownLines(page), numbered(421, 520));
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} web (last 100 lines)`);
    await done(p);
  });
});

describe('a regular expression runs beside the page', () => {
  // Each line is a long word and a final "!": /(\w+\s?)+$/ tries every way
  // of cutting the word before it fails, over half a second a line in Chromium.
  const WORDY = Array.from({ length: 10 }, (_, i) => `database_pool_${i}_exhausted!`);
  const SLOW = '/(\\w+\\s?)+$/';
  const marks = (page) => page.$$eval('#logBody mark', (ms) => ms.map((m) => m.textContent));
  // The worker starts under the page's own Content-Security-Policy, which
  // must let it (worker-src blob:) and reports anything it refuses.
  const watched = (files) =>
    open(files, {
      beforeLoad: (page) =>
        page.addInitScript(() => {
          window.__refused = [];
          document.addEventListener('securitypolicyviolation', (e) =>
            window.__refused.push(e.effectiveDirective + ' ' + e.blockedURI),
          );
        }),
    });
  const refused = (page) => page.evaluate(() => window.__refused);

  test('one that backtracks without end leaves the page free and says "expression too slow"', async () => {
    const p = await watched({ 'logs.all': WORDY.join('\n') + '\n' });
    const { page } = p;
    await openLogs(page);
    const t0 = Date.now();
    await page.fill('#logSearch', SLOW);
    await page.click('#logWrap');
    await until(page, () => document.getElementById('logWrap').getAttribute('aria-pressed') === 'false');
    const answered = Date.now() - t0;
    assert.ok(answered < 1000, `Wrap answered after ${answered} ms`);
    await until(page, () => document.getElementById('logMatches').textContent === 'expression too slow');
    assert.deepEqual(await marks(page), []);
    assert.equal(await page.getAttribute('#logSearch', 'aria-invalid'), 'true');
    // Only matching lines hides nothing for it, as for an invalid one.
    await page.click('#logOnly');
    assert.equal((await shownLines(page)).length, WORDY.length);
    await page.click('#logOnly');

    // A sound expression next marks its matches.
    await page.fill('#logSearch', '/pool_[0-4]_\\w+/');
    await searched(page);
    assert.equal(await page.textContent('#logMatches'), '5 matches');
    assert.deepEqual(
      await marks(page),
      WORDY.slice(0, 5).map((l) => l.slice('database_'.length, -1)),
    );
    assert.equal(await page.getAttribute('#logSearch', 'aria-invalid'), 'false');
    assert.deepEqual(await refused(page), []);
    await done(p);
  });

  test('followed lines are searched as they come, the marks drawn', async () => {
    const numbered = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => `line ${a + i}`);
    const log = (a, b) => numbered(a, b).join('\n') + '\n';
    const p = await watched({ 'logs.all': log(1, 100) });
    const { page } = p;
    await openLogs(page);
    await page.fill('#logSearch', '/^line 1\\d$/');
    await searched(page);
    assert.equal(await page.textContent('#logMatches'), '10 matches');
    await page.click('#logFollow');
    node.setRuntime({ 'ps.out': PS, 'logs.all': log(1, 120) + WORDY.join('\n') + '\n' });
    await until(page, () => document.querySelectorAll('#logBody .ln').length === 130);
    await searched(page);
    assert.equal(await page.textContent('#logMatches'), '10 matches');
    // The new lines: some match, and a slow expression on them says so.
    await page.fill('#logSearch', '/^line 1[01]\\d$/');
    await searched(page);
    assert.equal(await page.textContent('#logMatches'), '20 matches');
    node.setRuntime({ 'ps.out': PS, 'logs.all': log(1, 120) + WORDY.join('\n') + '\n' + log(110, 119) });
    await until(page, () => document.querySelectorAll('#logBody .ln').length === 140);
    await searched(page);
    assert.equal(await page.textContent('#logMatches'), '30 matches');
    const last = await page.$$eval('#logBody .ln', (ls) =>
      ls.slice(-10).map((l) => l.querySelector('mark')?.textContent),
    );
    assert.deepEqual(last, numbered(110, 119));
    await page.fill('#logSearch', SLOW);
    await until(page, () => document.getElementById('logMatches').textContent === 'expression too slow');
    node.setRuntime({ 'ps.out': PS, 'logs.all': log(1, 120) + WORDY.join('\n') + '\n' + log(110, 125) });
    await until(page, () => document.querySelectorAll('#logBody .ln').length === 146);
    assert.equal(await page.textContent('#logMatches'), 'expression too slow');
    assert.deepEqual(await marks(page), []);
    await page.click('#logFollow');
    assert.deepEqual(await refused(page), []);
    await done(p);
  });
});
