// Compose projects as groups: the project of a container's labels, the
// table's lines with headers (filter, attention, placement), the header's
// label and operations, and a project's logs merged by time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  groupProject,
  groupItems,
  groupLineCount,
  groupLabel,
  groupOps,
  groupCount,
  groupNeeds,
  groupMergeLogs,
  groupLineTime,
} from '../../src/page/js/groups.js';

test('the project a container belongs to', () => {
  const CASES = [
    [{}, ''],
    [{ 'com.docker.compose.project': 'shop', 'com.docker.compose.service': 'web' }, 'shop'],
    [{ 'io.podman.compose.project': 'pods' }, 'pods'],
    [{ 'io.podman.compose.project': 'pods', 'com.docker.compose.project': 'shop' }, 'shop'],
    [{ 'com.docker.compose.project': '', 'io.podman.compose.project': 'pods' }, 'pods'],
    [{ 'com.docker.compose.service': 'web' }, ''],
  ];
  for (const [labels, project] of CASES) assert.equal(groupProject(labels), project, JSON.stringify(labels));
});

// Rows in the sort's order: [name, project, state, needs attention].
const ROWS = [
  ['lone', '', 'running', false],
  ['shop-db', 'shop', 'exited', true],
  ['blog-web', 'blog', 'running', false],
  ['shop-web', 'shop', 'running', false],
  ['other', '', 'exited', false],
  ['blog-db', 'blog', 'running', true],
].map(([name, project, state, attention]) => ({ name, project, state, attention }));

/** The items as short texts: "name" for a row alone, "project(count,attention): names" for a group. */
function itemsText(search, state) {
  const shown = (r) => r.name.includes(search) && (!state || r.state === state);
  const items = groupItems(
    ROWS,
    (r) => r.project,
    shown,
    (r) => r.attention,
  );
  return items.map((it) =>
    it.project
      ? it.project + '(' + it.count + ',' + it.attention + '): ' + it.rows.map((r) => r.name).join(' ')
      : it.rows[0].name,
  );
}

test('the table cut into groups, narrowed by the search and state filter', () => {
  const CASES = [
    ['', '', ['lone', 'shop(2,1): shop-db shop-web', 'blog(2,1): blog-web blog-db', 'other']],
    // A project stands where its first shown member would.
    ['web', '', ['blog(2,1): blog-web', 'shop(2,1): shop-web']],
    ['', 'exited', ['shop(2,1): shop-db', 'other']],
    // No member passes: the project is left out; the counts stay whole.
    ['db', 'running', ['blog(2,1): blog-db']],
    ['nothing', '', []],
  ];
  for (const [search, state, want] of CASES) assert.deepEqual(itemsText(search, state), want, search + '|' + state);
});

test('the lines a folded project takes', () => {
  const items = groupItems(
    ROWS,
    (r) => r.project,
    () => true,
    () => false,
  );
  assert.equal(groupLineCount(items, new Set()), 8);
  assert.equal(groupLineCount(items, new Set(['shop'])), 6);
  assert.equal(groupLineCount(items, new Set(['shop', 'blog', 'gone'])), 4);
});

test('how many containers, and how many need attention, in words', () => {
  // The header's count and attention lines, and a project's operation in
  // the note, say one and zero as the page's other texts do.
  const CASES = [
    [0, '0 containers', '0 need attention'],
    [1, '1 container', '1 needs attention'],
    [2, '2 containers', '2 need attention'],
    [11, '11 containers', '11 need attention'],
  ];
  for (const [n, count, needs] of CASES) {
    assert.equal(groupCount(n), count);
    assert.equal(groupNeeds(n), needs);
  }
});

test("a header's label and operations", () => {
  assert.equal(groupLabel('shop', 2, 1, false), 'shop, 2 containers, 1 needs attention, unfolded');
  assert.equal(groupLabel('shop', 1, 0, true), 'shop, 1 container, folded');
  assert.equal(groupLabel('shop', 3, 2, true), 'shop, 3 containers, 2 need attention, folded');
  const CASES = [
    [
      ['running', 'running'],
      ['stop', 'restart'],
    ],
    [['exited', 'created'], ['start']],
    [
      ['running', 'exited'],
      ['start', 'stop', 'restart'],
    ],
    [['restarting'], ['stop', 'restart']],
    [
      ['paused', 'running'],
      ['start', 'stop', 'restart'],
    ],
  ];
  for (const [states, ops] of CASES) assert.deepEqual(groupOps(states), ops, states.join(','));
});

test('a timestamp at the start of a line', () => {
  assert.deepEqual(groupLineTime('2026-12-13T09:38:23.317123456Z hello'), [
    Date.parse('2026-12-13T09:38:23Z') / 1000,
    317123456,
  ]);
  assert.deepEqual(groupLineTime('2026-12-13T10:38:23.5+01:00 x'), [
    Date.parse('2026-12-13T09:38:23Z') / 1000,
    500000000,
  ]);
  assert.deepEqual(groupLineTime('2026-12-13T09:38:23Z x'), [Date.parse('2026-12-13T09:38:23Z') / 1000, 0]);
  assert.equal(groupLineTime('hello 2026-12-13T09:38:23Z'), null);
  assert.equal(groupLineTime('2026-12-13T09:38:23Z'), null, 'a time needs its space');
});

test("a project's logs merged by time, each line with its member's name", () => {
  const web = 'web';
  const db = 'db';
  const T = (s, frac = '000000001') => '2026-12-13T09:00:0' + s + '.' + frac + 'Z ';
  const logs = [
    { name: web, text: T(1) + 'web up\n' + T(3) + 'web GET /\n  continued\n' + T(5) + 'web late\n' },
    {
      name: db,
      text: 'db banner without time\n' + T(2) + 'db up\n' + T(3, '000000000') + 'db query\n' + T(3) + 'db tie\n',
    },
  ];
  const W = '\x1b[0;32mweb\x1b[0m | ';
  const D = '\x1b[0;34mdb\x1b[0m | ';
  assert.equal(
    groupMergeLogs(logs, true),
    [
      D + 'db banner without time',
      W + T(1) + 'web up',
      D + T(2) + 'db up',
      D + T(3, '000000000') + 'db query',
      W + T(3) + 'web GET /',
      W + '  continued',
      D + T(3) + 'db tie',
      W + T(5) + 'web late',
    ].join('\n'),
  );
  assert.equal(
    groupMergeLogs(logs, false),
    [
      D + 'db banner without time',
      W + 'web up',
      D + 'db up',
      D + 'db query',
      W + 'web GET /',
      W + '  continued',
      D + 'db tie',
      W + 'web late',
    ].join('\n'),
  );
  assert.equal(groupMergeLogs([{ name: web, text: '' }], true), '');
});

test('every member of a large project has a colour; the thirteenth takes the first again', () => {
  const logs = Array.from({ length: 13 }, (_, i) => ({ name: 'm' + i, text: 'x\n' }));
  const colours = groupMergeLogs(logs, true)
    .split('\n')
    .map((l) => l.slice(0, l.indexOf('m')));
  assert.equal(new Set(colours.slice(0, 12)).size, 12);
  assert.equal(colours[12], colours[0]);
});
