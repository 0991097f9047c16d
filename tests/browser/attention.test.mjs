// The page says what is wrong: health marks, exit codes and the runtime's
// status under each state, the containers that need attention counted and
// kept by the filter, the buttons each state can use, the columns that
// sort, and the ports under each name with links to those published on
// all addresses. The fake runtime answers as a node with one container of
// each kind (tests/fixtures/every_kind).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';
import {
  browser,
  done,
  listed,
  logTextIs,
  node,
  openListed,
  openPage,
  screenshot,
  settled,
  shareBrowserAndNode,
  sleep,
  until,
} from './harness.mjs';

const DASH = '\u2014';
const KINDS_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'every_kind');
const KINDS = Object.fromEntries(
  fs
    .readdirSync(KINDS_DIR)
    .filter((f) => f.endsWith('.out'))
    .map((f) => [f, fs.readFileSync(path.join(KINDS_DIR, f), 'utf8')]),
);
const MARKUP = '<img src=x onerror=alert(1)>';

shareBrowserAndNode();

const open = (address = '/hullmon', opts = {}) => openListed(browser, node, address, opts.files || KINDS, opts);

// Each row as the user reads it: the name, its ports line (its text, its
// title and its links), the image, the state pill, the marks beside it,
// the status line, CPU, memory and the buttons.
const view = (page) =>
  page.$$eval('#rows tr', (rows) =>
    rows.map((tr) => {
      const [, nameTd, imageTd, stateTd, cpuTd, memTd, actsTd] = tr.cells;
      const ports = nameTd.querySelector('.ports');
      return {
        name: nameTd.firstChild?.nodeType === Node.TEXT_NODE ? nameTd.firstChild.textContent : '',
        ports: ports && {
          text: ports.textContent,
          title: ports.title,
          links: [...ports.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href'), a.target, a.rel]),
        },
        image: imageTd.textContent,
        pill: stateTd.querySelector('.state').className + ': ' + stateTd.querySelector('.state').textContent,
        marks: [...stateTd.querySelectorAll('.mark')].map((m) => m.className + ': ' + m.textContent),
        status: stateTd.querySelector('.sub')?.textContent ?? null,
        cells: [nameTd, stateTd].map((td) => td.textContent),
        usage: [cpuTd.firstChild?.textContent, memTd.firstChild?.textContent],
        buttons: [...actsTd.querySelectorAll('button')].map((b) => `${b.className}: ${b.getAttribute('aria-label')}`),
      };
    }),
  );
const names = (page) => page.$$eval('#rows tr', (rows) => rows.map((tr) => tr.cells[1].firstChild?.textContent ?? ''));
const sortState = (page) => page.$$eval('thead th', (ths) => ths.map((th) => th.getAttribute('aria-sort')));
const storedSort = (page) => page.evaluate(() => localStorage.getItem('hullmon_sort'));
// The arrow each sort button shows after its text: ▲, ▼ or none.
const arrows = (page) =>
  page.$$eval('th button.sort', (bs) =>
    bs.map((b) => {
      const content = getComputedStyle(b, '::after').content;
      return content.includes('\u25B2') ? '\u25B2' : content.includes('\u25BC') ? '\u25BC' : '';
    }),
  );
// The arrows a stored choice draws: on its own button only.
const wantArrows = (choice) => {
  const [column, dir] = choice.split(':');
  return ['name', 'image', 'state', 'restarts', 'cpu', 'mem'].map((c) =>
    c === column ? (dir === 'asc' ? '\u25B2' : '\u25BC') : '',
  );
};

// Buttons by state: stop, restart, logs and details for a container with a
// process, start, logs and details for any other.
const RUNS = (n) => [`sm danger: stop ${n}`, `sm ghost: restart ${n}`, `sm ghost: logs ${n}`, `sm ghost: details ${n}`];
const IDLE = (n) => [`sm: start ${n}`, `sm ghost: logs ${n}`, `sm ghost: details ${n}`];

describe('each kind of container', () => {
  test('marks, exit codes, status lines, ports and buttons; markup stays text', async () => {
    const p = await open();
    const { page, seen } = p;
    const origin = new URL(node.origin);
    const link = (text, port) => [text, `http://${origin.hostname}:${port}/`, '_blank', 'noopener noreferrer'];
    const row = (name, ports, image, pill, marks, status, usage, buttons) => ({
      name,
      ports,
      image,
      pill,
      marks,
      status,
      cells: [
        name + (ports ? ports.text : ''),
        [pill.split(': ')[1], ...marks.map((m) => m.split(': ')[1])].join(' ') + status,
      ],
      usage,
      buttons,
    });
    assert.deepEqual(await view(page), [
      row(
        'web',
        {
          text: '0.0.0.0:8080->80/tcp',
          title: '0.0.0.0:8080->80/tcp, :::8080->80/tcp',
          links: [link('0.0.0.0:8080->80/tcp', 8080)],
        },
        'nginx:1.25',
        'state running: running',
        ['mark healthy: healthy'],
        'Up 2 hours (healthy)',
        ['0.50%', '30MiB / 1GiB'],
        RUNS('web'),
      ),
      row(
        'api',
        {
          text: '0.0.0.0:3000->3000/tcp, 127.0.0.1:9229->9229/tcp',
          title: '0.0.0.0:3000->3000/tcp, 127.0.0.1:9229->9229/tcp',
          links: [link('0.0.0.0:3000->3000/tcp', 3000)],
        },
        'shop/api:2.1',
        'state running: running',
        ['mark unhealthy: unhealthy'],
        'Up 7 seconds (unhealthy)',
        ['12.00%', '100MiB / 1GiB'],
        RUNS('api'),
      ),
      row(
        'warming',
        null,
        'shop/api:2.1',
        'state running: running',
        ['mark starting: starting'],
        'Up 2 seconds ago (starting)',
        ['3.00%', '512KiB / 1GiB'],
        RUNS('warming'),
      ),
      row(
        'loop',
        null,
        'busybox:1.36',
        'state restarting: restarting',
        [],
        'Restarting (3) 1 second ago',
        [DASH, DASH],
        RUNS('loop'),
      ),
      row(
        'killed',
        null,
        'busybox:1.36',
        'state exited: exited',
        ['mark code: exit 137'],
        'Exited (137) 8 seconds ago',
        [DASH, DASH],
        IDLE('killed'),
      ),
      row(
        'batch',
        null,
        'busybox:1.36',
        'state exited: exited',
        [],
        'Exited (0) About a minute ago',
        [DASH, DASH],
        IDLE('batch'),
      ),
      row(
        'crashed',
        null,
        'shop/worker:2.1',
        'state exited: exited',
        ['mark code failed: exit 1'],
        'Exited (1) 5 minutes ago',
        [DASH, DASH],
        IDLE('crashed'),
      ),
      row(
        'frozen',
        { text: '6379/tcp', title: '6379/tcp', links: [] },
        'redis:7',
        'state paused: paused',
        [],
        'Up 6 seconds (Paused)',
        ['0.00%', '5MiB / 1GiB'],
        RUNS('frozen'),
      ),
      row('fresh', null, 'busybox:1.36', 'state created: created', [], 'Created', [DASH, DASH], IDLE('fresh')),
      row(
        MARKUP,
        {
          text: '<a href="//evil.example">0.0.0.0:81->80/tcp</a>, 0.0.0.0:8081->81/tcp',
          title: '<a href="//evil.example">0.0.0.0:81->80/tcp</a>, 0.0.0.0:8081->81/tcp',
          links: [link('0.0.0.0:8081->81/tcp', 8081)],
        },
        '<b>bold</b>:1',
        'state running: running',
        [],
        'Up Less than a second',
        ['7.25%', '2GiB / 4GiB'],
        RUNS(MARKUP),
      ),
    ]);
    // Nothing of the reply became an element: no image, no bold, no link
    // but the page's own.
    assert.deepEqual(await page.$$eval('#rows img, #rows b, #rows a[href*="evil"]', (els) => els.length), 0);
    assert.deepEqual(seen.dialogs, []);
    await screenshot(page, 'attention-dark');
    await done(p);
  });

  test('a port link is built on the host name the page was opened with, framed or not', async () => {
    const port = new URL(node.origin).port;
    for (const address of [
      `http://localhost:${port}/hullmon`,
      `http://localhost:${port}/hullmon?embed=1&plugin=docker`,
    ]) {
      node.setRuntime(KINDS);
      const p = await openPage(browser, node, '/hullmon');
      await p.page.goto(address);
      await listed(p.page);
      assert.deepEqual(
        await p.page.$$eval('#rows a', (as) => as.map((a) => a.href)),
        ['http://localhost:8080/', 'http://localhost:3000/', 'http://localhost:8081/'],
        address,
      );
      await done(p);
    }
  });

  // The status and ports lines make the table tight; an id or a figure
  // broken across lines ("0.1" over "7%") reads as two.
  test('ids, CPU and memory figures are never broken across lines', async () => {
    for (const width of [1100, 1400]) {
      const p = await open('/hullmon', { viewport: { width, height: 900 } });
      const broken = await p.page.$$eval('#rows tr', (rows) =>
        rows.flatMap((tr) =>
          [0, 4, 5].flatMap((i) => {
            const text = tr.cells[i].firstChild;
            if (text?.nodeType !== Node.TEXT_NODE) return [];
            const words = [];
            for (const m of text.textContent.matchAll(/\S+/g)) {
              const r = document.createRange();
              r.setStart(text, m.index);
              r.setEnd(text, m.index + m[0].length);
              if (r.getClientRects().length > 1) words.push(m[0]);
            }
            return words;
          }),
        ),
      );
      assert.deepEqual(broken, [], `${width} px wide`);
      await done(p);
    }
  });

  test("the runtime's refusal to stop a paused container shows as its message", async () => {
    const refusal =
      'Error: container 4f1c2a9b7d08 is running or paused, refusing to clean up: container state improper\n';
    const p = await open('/hullmon', { files: { ...KINDS, 'stop.out': refusal, 'stop.exit': '125' } });
    const { page } = p;
    await page.getByRole('button', { name: 'stop frozen', exact: true }).click();
    await until(page, (want) => window.__notes.includes(want), `failed: ${refusal}`);
    assert.deepEqual(
      p.seen.dialogs.map((d) => d.message),
      ['stop frozen?'],
    );
    await done(p);
  });

  // The list that follows a refusal comes at once on podman; the note
  // keeps the refusal over it, and the count line comes back with the list
  // after that.
  test('the refusal stays in the note after the list that follows it', async () => {
    const refusal =
      'Error: container 4f1c2a9b7d08 is running or paused, refusing to clean up: container state improper\n';
    const p = await open('/hullmon', { files: { ...KINDS, 'stop.out': refusal, 'stop.exit': '125' } });
    const { page, seen } = p;
    const note = () => page.$eval('#note', (n) => n.textContent);
    await page.getByRole('button', { name: 'stop frozen', exact: true }).click();
    await until(page, (want) => window.__notes.includes(want), `failed: ${refusal}`);
    await settled(seen);
    assert.equal(await note(), `failed: ${refusal}`);
    await page.click('#reloadBtn');
    await settled(seen);
    assert.equal(await note(), '10 container(s) on this node');
    await done(p);
  });
});

describe('needs attention', () => {
  test('the tile and the filter count exactly the unhealthy, restarting and failed', async () => {
    const p = await open();
    const { page } = p;
    const tile = () => page.$eval('#k-attn', (e) => [e.className, e.textContent]);
    assert.deepEqual(await page.$$eval('.kpi', (ks) => ks.map((k) => k.textContent)), [
      'total10',
      'running4',
      'exited3',
      'paused1',
      'attention3',
      'runtimedocker',
    ]);
    assert.deepEqual(await tile(), ['v attn bad', '3']);
    await page.selectOption('#state', 'attention');
    assert.deepEqual(await names(page), ['api', 'loop', 'crashed']);
    await page.fill('#q', 'shop');
    assert.deepEqual(await names(page), ['api', 'crashed']);
    // The next list: the check passes again and the loop has ended well.
    const mended = KINDS['ps.out']
      .replace('(unhealthy)', '(healthy)')
      .replace('restarting|Restarting (3) 1 second ago', 'exited|Exited (143) 1 second ago');
    node.setRuntime({ ...KINDS, 'ps.out': mended });
    await page.click('#reloadBtn');
    await until(page, () => document.getElementById('k-attn').textContent === '1');
    assert.deepEqual(await tile(), ['v attn bad', '1']);
    assert.deepEqual(await names(page), ['crashed']);
    // And the failed one is gone.
    node.setRuntime({
      'ps.out': mended
        .split('\n')
        .filter((l) => !l.includes('crashed'))
        .join('\n'),
    });
    await page.click('#reloadBtn');
    await until(page, () => document.getElementById('k-attn').textContent === '0');
    assert.deepEqual(await tile(), ['v attn', '0']);
    assert.deepEqual(await names(page), []);
    assert.equal(await page.$eval('#empty', (e) => e.classList.contains('hide')), false);
    // A refused list has no counts: the tile shows none either.
    await page.route(
      (u) => u.search.includes('action=list'),
      (route) =>
        route.fulfill({
          status: 401,
          contentType: 'application/json',
          body: '{"ok":false,"error":"invalid node password"}\n',
        }),
    );
    await page.click('#reloadBtn');
    await until(page, () => document.getElementById('badge').textContent === 'no runtime');
    assert.deepEqual(await tile(), ['v attn', DASH]);
    await done(p);
  });
});

describe('columns that sort', () => {
  const DEFAULT = ['web', 'api', 'warming', 'loop', 'killed', 'batch', 'crashed', 'frozen', 'fresh', MARKUP];
  test('a header click sorts, a second reverses, a third goes back; remembered', async () => {
    const p = await open();
    const { page } = p;
    const none = [null, null, null, null, null, null, null];
    const aria = (col, dir) => none.map((v, i) => (i === col ? dir : v));
    // header clicked, names in order, aria-sort of the seven headers, stored choice
    const clicks = [
      [
        'Name',
        [MARKUP, 'api', 'batch', 'crashed', 'fresh', 'frozen', 'killed', 'loop', 'warming', 'web'],
        aria(1, 'ascending'),
        'name:asc',
      ],
      [
        'Name',
        ['web', 'warming', 'loop', 'killed', 'frozen', 'fresh', 'crashed', 'batch', 'api', MARKUP],
        aria(1, 'descending'),
        'name:desc',
      ],
      ['Name', DEFAULT, none, ''],
      // Ties (the same image) keep the runtime's order both ways.
      [
        'Image',
        [MARKUP, 'loop', 'killed', 'batch', 'fresh', 'web', 'frozen', 'api', 'warming', 'crashed'],
        aria(2, 'ascending'),
        'image:asc',
      ],
      [
        'Image',
        ['crashed', 'api', 'warming', 'frozen', 'web', 'loop', 'killed', 'batch', 'fresh', MARKUP],
        aria(2, 'descending'),
        'image:desc',
      ],
      // Attention first: unhealthy, restarting, failed; then running,
      // paused, created, exited; by name within each.
      [
        'State',
        ['api', 'loop', 'crashed', MARKUP, 'warming', 'web', 'frozen', 'fresh', 'batch', 'killed'],
        aria(3, 'ascending'),
        'state:asc',
      ],
      [
        'State',
        ['killed', 'batch', 'fresh', 'frozen', 'web', 'warming', MARKUP, 'crashed', 'loop', 'api'],
        aria(3, 'descending'),
        'state:desc',
      ],
      // Largest first; rows without a figure last both ways, in the runtime's order.
      [
        'CPU',
        ['api', MARKUP, 'warming', 'web', 'frozen', 'loop', 'killed', 'batch', 'crashed', 'fresh'],
        aria(4, 'descending'),
        'cpu:desc',
      ],
      [
        'CPU',
        ['frozen', 'web', 'warming', MARKUP, 'api', 'loop', 'killed', 'batch', 'crashed', 'fresh'],
        aria(4, 'ascending'),
        'cpu:asc',
      ],
      ['CPU', DEFAULT, none, ''],
      [
        'Mem',
        [MARKUP, 'api', 'web', 'frozen', 'warming', 'loop', 'killed', 'batch', 'crashed', 'fresh'],
        aria(5, 'descending'),
        'mem:desc',
      ],
    ];
    for (const [header, want, ariaSort, choice] of clicks) {
      await page.getByRole('button', { name: header, exact: true }).click();
      const what = `${header} -> ${choice || 'runtime order'}`;
      assert.deepEqual(await names(page), want, what);
      assert.deepEqual(await sortState(page), ariaSort, what);
      assert.equal(await storedSort(page), choice, what);
      assert.deepEqual(await arrows(page), wantArrows(choice), what);
      assert.deepEqual(
        await page.evaluate(() => document.activeElement.textContent),
        header,
        'the header keeps the focus',
      );
    }
    // A new visit starts from the stored choice.
    await page.reload();
    await listed(page);
    await settled(p.seen);
    assert.deepEqual(await names(page), clicks.at(-1)[1]);
    assert.deepEqual(await sortState(page), clicks.at(-1)[2]);
    await screenshot(page, 'attention-sorted');
    await done(p);
  });

  test('new figures move a row only as their mean does; a refresh keeps search, filter, focus and log card', async () => {
    const p = await open('/hullmon', { storage: { hullmon_sort: 'cpu:desc' } });
    const { page } = p;
    assert.deepEqual(await names(page), [
      'api',
      MARKUP,
      'warming',
      'web',
      'frozen',
      'loop',
      'killed',
      'batch',
      'crashed',
      'fresh',
    ]);
    await page.fill('#q', 'shop');
    assert.deepEqual(await names(page), ['api', 'warming', 'crashed']);
    await page.getByRole('button', { name: 'logs warming', exact: true }).click();
    await logTextIs(page, 'line one\nline two\n');
    await page.getByRole('button', { name: 'restart warming', exact: true }).focus();
    // warming now takes 20%, more than api's 12%: its second sample (a
    // mean of 3 and 20) leaves it behind api, its third moves it ahead.
    const busier = KINDS['stats.out'].replace('4f1c2a9b7d03|3.00%', '4f1c2a9b7d03|20.00%');
    node.setRuntime({ ...KINDS, 'stats.out': busier });
    const fullList = () =>
      page.waitForResponse((r) => r.url().includes('action=list') && !r.url().includes('usage=0'), { timeout: 15000 });
    // How a refresh comes: the Refresh button (clicked without taking the
    // focus), then the live view's own timer.
    const refreshes = [
      [
        'Refresh',
        () => page.evaluate(() => document.getElementById('reloadBtn').click()),
        ['api', 'warming', 'crashed'],
      ],
      [
        'Refresh',
        () => page.evaluate(() => document.getElementById('reloadBtn').click()),
        ['warming', 'api', 'crashed'],
      ],
      ['Live', () => page.evaluate(() => document.getElementById('liveBtn').click()), ['warming', 'api', 'crashed']],
    ];
    for (const [how, ask, want] of refreshes) {
      await Promise.all([fullList(), ask()]);
      await until(page, () => document.querySelector('#rows tr td:nth-child(5)') !== null);
      await sleep(100);
      assert.deepEqual(await names(page), want, how);
      assert.equal(
        await page.$eval('#rows tr:nth-child(2) td:nth-child(5)', (td) => td.firstChild.textContent),
        want[1] === 'warming' ? '20.00%' : '12.00%',
        how,
      );
      assert.equal(
        await page.evaluate(() => document.activeElement.getAttribute('aria-label')),
        'restart warming',
        how,
      );
    }
    assert.equal(await page.inputValue('#q'), 'shop');
    assert.equal(await page.$eval('#logCard', (e) => e.classList.contains('hide')), false);
    assert.equal(await page.textContent('#logTitle'), `Logs ${DASH} warming (last 100 lines)`);
    assert.deepEqual(await sortState(page), [null, null, null, null, 'descending', null, null]);
    await done(p);
  });

  test('sorting keeps the rows drawn so far, and draws the sorted ones', async () => {
    const n = 450;
    const id = (i) => (0xabc000000000 + i).toString(16);
    const ps = Array.from(
      { length: n },
      (_, i) => `${id(i)}|svc-${String(i).padStart(3, '0')}|app|running|Up 1 hour|\n`,
    ).join('');
    const stats = Array.from({ length: n }, (_, i) => `${id(i)}|${(i * 37) % 101}.00%|1MiB / 1GiB\n`).join('');
    const p = await open('/hullmon', { files: { 'ps.out': ps, 'stats.out': stats } });
    const { page } = p;
    const drawn = () => page.locator('#rows tr').count();
    assert.equal(await drawn(), 200);
    await page.locator('#more').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.querySelectorAll('#rows tr').length > 200);
    const had = await drawn();
    await page.getByRole('button', { name: 'CPU', exact: true }).click();
    assert.equal(await drawn(), had);
    const cpus = await page.$$eval('#rows tr td:nth-child(5)', (tds) => tds.map((td) => parseFloat(td.textContent)));
    assert.deepEqual(
      cpus,
      [...cpus].sort((a, b) => b - a),
    );
    assert.equal(cpus[0], 100);
    assert.equal(await page.textContent('#more'), `Showing ${had} of ${n} containers; scroll for more.`);
    await done(p);
  });
});
