// The lines the log card holds: a reply's text cut into lines, followed
// replies merged on their overlap, the gap marker, the cap, the title's
// count, and a download's text and file name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LOG_GAP_TEXT,
  LOG_MAX_LINES,
  logLinesOf,
  logOverlap,
  logBookNew,
  logStart,
  logFollow,
  logCount,
  logThousands,
  logTitleCount,
  logPlainText,
  logFileName,
} from '../../src/page/js/log_merge.js';
import { ansiClasses } from '../../src/page/js/ansi_style.js';

test('a reply text cut into lines', () => {
  const cases = [
    ['', []],
    ['\n', ['']],
    ['a', ['a']],
    ['a\n', ['a']],
    ['a\nb', ['a', 'b']],
    ['a\n\nb\n', ['a', '', 'b']],
    ['a\r\nb\r\n', ['a\r', 'b\r']],
  ];
  for (const [text, want] of cases) assert.deepEqual(logLinesOf(text), want, JSON.stringify(text));
});

// The overlap by its definition, line by line, to check the fast one.
function naiveOverlap(held, reply) {
  for (let k = Math.min(held.length, reply.length); k > 0; k--) {
    let same = true;
    for (let i = 0; i < k && same; i++) same = held[held.length - k + i] === reply[i];
    if (same) return k;
  }
  return 0;
}

test('the overlap is the longest end of what is held that starts the reply', () => {
  const cases = [
    [[], ['a'], 0],
    [['a'], [], 0],
    [['a', 'b', 'c'], ['b', 'c', 'd'], 2],
    [['a', 'b', 'c'], ['c', 'd'], 1],
    [['a', 'b', 'c'], ['x', 'y'], 0],
    [['a', 'b', 'c'], ['a', 'b', 'c'], 3],
    [['p', 'q', 'a', 'b'], ['a', 'b'], 2],
    [['a', 'b', 'a', 'b'], ['a', 'b', 'a', 'b', 'c'], 4],
    [['x', 'a', 'b', 'a'], ['a', 'b', 'a', 'c'], 3],
    [['a', 'a', 'b', 'a', 'a'], ['a', 'a', 'b', 'x'], 2],
    [['a', 'a', 'a'], ['a', 'a', 'a', 'a'], 3],
    [['b', null, 'b'], ['b', 'c'], 1],
    [['a', null], ['a'], 0],
    [['a', 'b'], ['b', 'a', 'b'], 1],
    [['a', 'b'], ['a', 'x'], 0],
  ];
  for (const [held, reply, want] of cases) assert.equal(logOverlap(held, reply), want, JSON.stringify([held, reply]));
  // Logs with few distinct lines are where a shortcut would go wrong.
  let seed = 7;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const seq = (len) => Array.from({ length: len }, () => 'ab'[next(2)]);
  for (let i = 0; i < 2000; i++) {
    const held = seq(next(12));
    const reply = seq(next(12));
    assert.equal(logOverlap(held, reply), naiveOverlap(held, reply), JSON.stringify([held, reply]));
  }
});

// The last 100 lines of a log of `n` numbered lines, as one reply.
const tailOf = (n, from = 1) =>
  Array.from({ length: Math.min(100, n - from + 1) }, (_, i) => `line ${Math.max(from, n - 99) + i}`);
const numbered = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => `line ${a + i}`);

test('followed replies of a log that grows by 40 lines keep every line once, in order', () => {
  const book = logBookNew();
  logStart(book, tailOf(100));
  const steps = [];
  for (const n of [140, 180, 220]) {
    const out = logFollow(book, tailOf(n));
    steps.push([out.added.map((l) => l.raw), out.removed, out.gap]);
  }
  assert.deepEqual(steps, [
    [numbered(101, 140), 0, false],
    [numbered(141, 180), 0, false],
    [numbered(181, 220), 0, false],
  ]);
  assert.deepEqual(
    book.lines.map((l) => l.raw),
    numbered(1, 220),
  );
  assert.equal(logTitleCount(book), '220 lines since you opened it');
});

test('a jump past one reply shows the gap marker; a short reply without overlap does not', () => {
  const cases = [
    ['300 lines more', tailOf(100), tailOf(400), [...numbered(1, 100), null, ...numbered(301, 400)], true],
    ['a short reply without overlap', ['a', 'b'], ['x'], ['a', 'b', 'x'], false],
    ['a full reply into an empty card', [], tailOf(100), numbered(1, 100), false],
    ['no new line', tailOf(100), tailOf(100), numbered(1, 100), false],
    ['an empty reply', ['a'], [], ['a'], false],
  ];
  for (const [name, first, next, want, gap] of cases) {
    const book = logBookNew();
    logStart(book, first);
    const out = logFollow(book, next);
    assert.deepEqual([book.lines.map((l) => l.raw), out.gap], [want, gap], name);
  }
  const book = logBookNew();
  logStart(book, tailOf(100));
  logFollow(book, tailOf(400));
  const marker = book.lines[100];
  assert.deepEqual([marker.text, marker.runs.map((r) => r.text)], [LOG_GAP_TEXT, [LOG_GAP_TEXT]]);
  assert.equal(logCount(book), 200);
  // The marker equals no line: the next reply overlaps only what follows it.
  logFollow(book, tailOf(410));
  assert.deepEqual(
    book.lines.slice(99, 102).map((l) => l.raw),
    ['line 100', null, 'line 301'],
  );
  assert.equal(logCount(book), 210);
});

test('a log of identical lines grows only by the lines that differ', () => {
  const book = logBookNew();
  logStart(book, Array(100).fill('ping'));
  assert.deepEqual(logFollow(book, Array(100).fill('ping')).added, []);
  logFollow(book, [...Array(99).fill('ping'), 'pong']);
  assert.deepEqual([book.lines.length, book.lines[100].raw], [101, 'pong']);
});

test('the card keeps the newest 10,000 lines', () => {
  const book = logBookNew();
  logStart(book, tailOf(100));
  let removed = 0;
  let n = 100;
  // Each reply jumps 1,000 lines ahead: a marker and 100 new lines.
  while (n < 110100) {
    n += 1000;
    const out = logFollow(book, tailOf(n));
    removed += out.removed;
    assert.equal(out.added.length, 101);
  }
  assert.equal(book.lines.length, LOG_MAX_LINES);
  assert.equal(removed, 100 + 110 * 101 - LOG_MAX_LINES);
  assert.equal(book.lines[book.lines.length - 1].raw, `line ${n}`);
  assert.equal(logTitleCount(book), `last ${logThousands(logCount(book))} lines`);
  // The newest 99 jumps of a marker and 100 lines, and one line before them.
  assert.equal(logCount(book), 99 * 100 + 1);
});

test('a followed line takes the colour the line before left', () => {
  const book = logBookNew();
  logStart(book, ['\x1b[31mred']);
  const out = logFollow(book, ['\x1b[31mred', 'more']);
  assert.deepEqual(
    out.added.map((l) => l.runs.map((r) => [ansiClasses(r.style), r.text])),
    [[['a-f1', 'more']]],
  );
});

test('starting again forgets the lines, the colour and the growth', () => {
  const book = logBookNew();
  logStart(book, tailOf(100));
  logFollow(book, ['line 100', '\x1b[1mbold']);
  assert.equal(logTitleCount(book), '101 lines since you opened it');
  const out = logStart(book, ['a']);
  assert.deepEqual([out.added.length, out.removed, book.lines.map((l) => l.raw)], [1, 0, ['a']]);
  assert.deepEqual([book.style.bold, logTitleCount(book)], [false, 'last 100 lines']);
});

test('counts with thousands', () => {
  const cases = [
    [0, '0'],
    [999, '999'],
    [1000, '1,000'],
    [2340, '2,340'],
    [10000, '10,000'],
    [1234567, '1,234,567'],
  ];
  for (const [n, want] of cases) assert.equal(logThousands(n), want);
});

test('a download holds the plain text of the lines held', () => {
  const book = logBookNew();
  logStart(book, [
    '\x1b[1;31mERROR\x1b[0m boom',
    'p 10%\rp 100%',
    '',
    '\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\\tend\r',
  ]);
  assert.equal(logPlainText(book), 'ERROR boom\np 100%\n\nlink\tend\n');
  logFollow(book, tailOf(400));
  assert.ok(logPlainText(book).startsWith(`ERROR boom\np 100%\n\nlink\tend\n${LOG_GAP_TEXT}\nline 301\n`));
  assert.equal(logPlainText(logBookNew()), '');
});

test('a download file name is the name and the UTC time', () => {
  const at = new Date(Date.UTC(2026, 0, 2, 3, 4, 5));
  const cases = [
    ['web', 'web-20260102T030405Z.log'],
    ['my_app.v2-1', 'my_app.v2-1-20260102T030405Z.log'],
    ['a/b c\\d', 'a_b_c_d-20260102T030405Z.log'],
    ['..', '_-20260102T030405Z.log'],
    ['', 'container-20260102T030405Z.log'],
  ];
  for (const [name, want] of cases) assert.equal(logFileName(name, at), want, name);
  assert.equal(logFileName('x', new Date(Date.UTC(2026, 11, 31, 23, 59, 59))), 'x-20261231T235959Z.log');
});
