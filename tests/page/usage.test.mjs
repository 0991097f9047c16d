// The usage figures: reading the runtimes' usage texts, writing samples
// back, carrying figures over to a list without usage, and the history.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cpuValue, memValue, percent, bytes, carryUsage, remember, samplesOf } from '../../src/page/js/usage.js';

test('cpuValue reads the percent of a usage text', () => {
  const cases = [
    ['0.15%', 0.15],
    ['  12 %', 12],
    ['250.5%', 250.5],
    ['0%', 0],
    ['', null],
    ['--', null],
    ['%', null],
    ['.5%', null],
    ['-1%', null],
    ['12', null],
  ];
  for (const [text, want] of cases) assert.equal(cpuValue(text), want, text);
});

test('memValue reads the used part of a usage text, in bytes', () => {
  const cases = [
    ['800KiB / 23.54GiB', 800 * 1024],
    ['12.5MiB / 7.6GiB', 12.5 * 1048576],
    ['1.5GiB / 2GiB', 1.5 * 1073741824],
    ['2TiB / 4TiB', 2 * 1099511627776],
    ['3.1MB / 8GB', 3.1e6], // podman writes decimal units
    ['100kB / 1GB', 1e5],
    ['512B / 1GiB', 512],
    ['1 GiB / 2 GiB', 1073741824],
    ['', null],
    ['-- / --', null],
    ['12 / 34', null],
    ['5XB / 1GB', null],
    ['5MiBs / 1GB', null],
    ['5iB / 1GB', null],
    ['2Kb / 1GB', null],
    ['1.5kiB / 1GB', 1.5 * 1024],
  ];
  for (const [text, want] of cases) assert.equal(memValue(text), want, text);
});

test('percent and bytes write samples back', () => {
  const cases = [
    [percent, 0.15, '0.15%'],
    [percent, 1 / 3, '0.33%'],
    [percent, 0, '0%'],
    [bytes, 512, '512 B'],
    [bytes, 1024, '1 KiB'],
    [bytes, 12.5 * 1048576, '12.5 MiB'],
    [bytes, 1099511627776 * 2048, '2048 TiB'],
  ];
  for (const [f, v, want] of cases) assert.equal(f(v), want, `${f.name}(${v})`);
});

const row = (id, state, cpu = '', mem = '') => ({
  id,
  short: id,
  name: id,
  image: 'i',
  state,
  status: '',
  ports: '',
  cpu,
  mem,
});

test("carryUsage keeps a full list's figures for the listing that follows", () => {
  const full = [
    row('a', 'running', '1%', '1MiB / 2GiB'),
    row('b', 'running', '', ''),
    row('c', 'running', '', '2MiB / 2GiB'),
  ];
  const kept = carryUsage(new Map(), full, true);
  assert.deepEqual([...kept.keys()], ['a', 'c']);

  const listing = [row('a', 'running'), row('b', 'running'), row('c', 'exited'), row('d', 'running')];
  assert.equal(carryUsage(kept, listing, false), kept);
  assert.deepEqual(
    listing.map((c) => [c.cpu, c.mem]),
    [
      ['1%', '1MiB / 2GiB'], // same id, same state: carried
      ['', ''], // had no figures
      ['', ''], // its state changed: its old figures would mislead
      ['', ''], // new
    ],
  );

  // A row that has figures of its own keeps them.
  const own = [row('a', 'running', '5%', '')];
  carryUsage(kept, own, false);
  assert.deepEqual([own[0].cpu, own[0].mem], ['5%', '']);

  // The next full list replaces what was kept, also with nothing.
  assert.equal(carryUsage(kept, [row('a', 'running')], true).size, 0);
});

test('remember samples full lists only, and forgets gone containers', () => {
  const hist = new Map();
  remember(hist, [row('a', 'running', '1%', '1KiB / 1GiB'), row('b', 'running', '--', '-- / --')], true);
  remember(hist, [row('a', 'running', '2%', 'x'), row('b', 'running')], true);
  assert.deepEqual(samplesOf(hist, 'a'), { cpu: [1, 2], mem: [1024] });
  assert.deepEqual(samplesOf(hist, 'b'), { cpu: [], mem: [] });
  assert.equal(hist.has('b'), false); // nothing readable, no entry

  // A listing alone adds no sample but keeps the ids it still lists.
  remember(hist, [row('a', 'running', '9%', '')], false);
  assert.deepEqual(samplesOf(hist, 'a').cpu, [1, 2]);
  remember(hist, [row('z', 'running')], false);
  assert.equal(hist.has('a'), false);
});

// The README promises 60 samples of history (five minutes of the live
// view): the 60 newest, oldest first, for CPU and memory alike.
test('remember keeps the last 60 samples', () => {
  const hist = new Map();
  for (let i = 1; i <= 75; i++) remember(hist, [row('a', 'running', `${i}%`, `${i}MiB / 1GiB`)], true);
  const { cpu, mem } = samplesOf(hist, 'a');
  const want = Array.from({ length: 60 }, (_, k) => k + 16);
  assert.deepEqual(cpu, want);
  assert.deepEqual(
    mem,
    want.map((n) => n * 1048576),
  );
});
