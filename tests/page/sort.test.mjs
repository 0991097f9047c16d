// The table's sort: the click cycle and its stored text, the figure CPU and
// memory sort on, and the order of rows in each column both ways.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sortParse,
  sortText,
  sortNext,
  sortAria,
  sortUsageKey,
  sortFacts,
  sortKey,
  sortOrder,
} from '../../src/page/js/sort.js';

test('a header click sorts, reverses, then goes back to the runtime order', () => {
  // [choice before, column clicked, choice after]
  const cases = [
    ['', 'name', 'name:asc'],
    ['name:asc', 'name', 'name:desc'],
    ['name:desc', 'name', ''],
    ['name:desc', 'image', 'image:asc'],
    ['', 'state', 'state:asc'],
    ['state:asc', 'state', 'state:desc'],
    ['', 'cpu', 'cpu:desc'],
    ['cpu:desc', 'cpu', 'cpu:asc'],
    ['cpu:asc', 'cpu', ''],
    ['cpu:asc', 'mem', 'mem:desc'],
    ['mem:desc', 'mem', 'mem:asc'],
    ['', 'restarts', 'restarts:desc'],
    ['restarts:desc', 'restarts', 'restarts:asc'],
    ['restarts:asc', 'restarts', ''],
  ];
  for (const [before, column, after] of cases) {
    assert.equal(sortText(sortNext(sortParse(before), column)), after, `${before} + ${column}`);
  }
});

test('the stored choice reads back, and anything else is the runtime order', () => {
  for (const t of ['name:asc', 'image:desc', 'state:asc', 'restarts:desc', 'cpu:desc', 'mem:asc']) {
    assert.equal(sortText(sortParse(t)), t);
  }
  for (const t of [
    null,
    '',
    'name',
    'name:',
    'id:asc',
    'Name:asc',
    'name:up',
    'name:asc ',
    ' cpu:desc',
    'cpu:desc:x',
    'constructor:asc',
  ]) {
    assert.equal(sortParse(t), null, String(t));
  }
});

test('aria-sort names the sorted header only', () => {
  const choice = sortParse('cpu:desc');
  assert.equal(sortAria(choice, 'cpu'), 'descending');
  assert.equal(sortAria(choice, 'mem'), null);
  assert.equal(sortAria(sortParse('state:asc'), 'state'), 'ascending');
  assert.equal(sortAria(null, 'name'), null);
});

test('CPU and memory sort on the mean of the last five samples, else the current figure', () => {
  // [samples, current figure, key]
  const cases = [
    [[], null, null],
    [[], 7.5, 7.5],
    [[2], 99, 2],
    [[1, 3], null, 2],
    [[100, 100, 1, 2, 3, 4, 5], 5, 3],
    [[0, 0, 0, 0, 0], 50, 0],
  ];
  for (const [samples, current, key] of cases) {
    assert.equal(sortUsageKey(samples, current), key, JSON.stringify([samples, current]));
  }
});

test("a row's figures come from its history, or from its usage texts while it has none", () => {
  const c = {
    id: 'x',
    short: 'x',
    name: 'web',
    image: 'nginx',
    state: 'running',
    status: 'Up 2 hours',
    ports: '',
    cpu: '1.50%',
    mem: '800KiB / 1GiB',
  };
  // [history, cpu, mem]
  const cases = [
    [{ cpu: [], mem: [] }, 1.5, 800 * 1024],
    [{ cpu: [4, 6], mem: [1e6, 3e6] }, 5, 2e6],
  ];
  for (const [history, cpu, mem] of cases) {
    assert.deepEqual(sortFacts(c, history), {
      name: 'web',
      image: 'nginx',
      state: 'running',
      status: 'Up 2 hours',
      restarts: null,
      cpu,
      mem,
    });
  }
  assert.equal(sortFacts(c, { cpu: [], mem: [] }, 12).restarts, 12);
  const none = sortFacts({ ...c, cpu: '', mem: '--' }, { cpu: [], mem: [] });
  assert.deepEqual([none.cpu, none.mem], [null, null]);
});

// A node of every kind, in the runtime's order; cpu and mem are the figures
// sortUsageKey gave.
const ROWS = [
  {
    name: 'web10',
    restarts: 3,
    image: 'nginx:1.25',
    state: 'running',
    status: 'Up 2 hours (healthy)',
    cpu: 1.5,
    mem: 30e6,
  },
  {
    name: 'batch',
    restarts: 0,
    image: 'busybox',
    state: 'exited',
    status: 'Exited (0) 3 days ago',
    cpu: null,
    mem: null,
  },
  {
    name: 'Web2',
    restarts: 3,
    image: 'nginx:1.25',
    state: 'running',
    status: 'Up 2 hours (unhealthy)',
    cpu: 12,
    mem: 10e6,
  },
  {
    name: 'loop',
    restarts: 1116,
    image: 'busybox',
    state: 'restarting',
    status: 'Restarting (3) 1 second ago',
    cpu: null,
    mem: null,
  },
  {
    name: 'crash',
    restarts: 0,
    image: 'app',
    state: 'exited',
    status: 'Exited (1) 5 minutes ago',
    cpu: null,
    mem: null,
  },
  {
    name: 'killed',
    restarts: 0,
    image: 'app',
    state: 'exited',
    status: 'Exited (137) 8 seconds ago',
    cpu: null,
    mem: null,
  },
  { name: 'frozen', restarts: 0, image: 'redis', state: 'paused', status: 'Up 6 seconds (Paused)', cpu: 0, mem: 5e6 },
  { name: 'fresh', restarts: null, image: '', state: 'created', status: 'Created', cpu: null, mem: null },
  { name: 'api', restarts: 12, image: 'Node', state: 'running', status: 'Up 1 second', cpu: 12, mem: 300e6 },
  { name: 'gone', restarts: null, image: 'busybox', state: 'dead', status: 'Dead', cpu: null, mem: null },
  { name: 'zed', restarts: 0, image: 'app', state: 'exited', status: 'Exited (2) 1 hour ago', cpu: null, mem: null },
];
const names = (rows) => rows.map((r) => r.name).join(' ');
const order = (text) => names(sortOrder(ROWS, sortParse(text), (r, column) => sortKey(column, r)));

test('each column sorts its way both ways, ties in the runtime order', () => {
  // [choice, names in order]
  const cases = [
    ['', 'web10 batch Web2 loop crash killed frozen fresh api gone zed'],
    ['name:asc', 'api batch crash fresh frozen gone killed loop Web2 web10 zed'],
    ['name:desc', 'zed web10 Web2 loop killed gone frozen fresh crash batch api'],
    ['image:asc', 'fresh crash killed zed batch loop gone web10 Web2 api frozen'],
    ['image:desc', 'frozen api web10 Web2 batch loop gone crash killed zed fresh'],
    // Attention first (unhealthy, restarting, counted exits by name), then
    // running, paused, created, exited, others, each by name.
    ['state:asc', 'Web2 loop crash zed api web10 frozen fresh batch killed gone'],
    ['state:desc', 'gone killed batch fresh frozen web10 api zed crash loop Web2'],
    // Rows without a figure last both ways, in the runtime's order.
    ['cpu:desc', 'Web2 api web10 frozen batch loop crash killed fresh gone zed'],
    ['cpu:asc', 'frozen web10 Web2 api batch loop crash killed fresh gone zed'],
    ['mem:desc', 'api web10 Web2 frozen batch loop crash killed fresh gone zed'],
    ['mem:asc', 'frozen Web2 web10 api batch loop crash killed fresh gone zed'],
    // Most restarts first, ties by name (reversed with the rest); rows
    // whose facts did not come last both ways.
    ['restarts:desc', 'loop api web10 Web2 zed killed frozen crash batch fresh gone'],
    ['restarts:asc', 'batch crash frozen killed zed Web2 web10 api loop fresh gone'],
  ];
  for (const [choice, want] of cases) assert.equal(order(choice), want, choice || 'runtime order');
});

test('sorting leaves the rows given as they were', () => {
  const before = names(ROWS);
  order('name:desc');
  assert.equal(names(ROWS), before);
});
