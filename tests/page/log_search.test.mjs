// Search in the log card: literal and /regex/ queries, the ranges they
// mark, moving from match to match, and a line's runs cut at its marks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LOG_BAD_REGEX, logQuery, logRanges, logStep, logPieces } from '../../src/page/js/log_search.js';
import { ansiParse } from '../../src/page/js/ansi.js';
import { ansiClasses } from '../../src/page/js/ansi_style.js';

test('a query is literal, or a regular expression between slashes; both ignore case', () => {
  const cases = [
    // query, line, ranges, error
    ['', 'anything', null, ''],
    ['err', 'Error: ERR err', [0, 3, 7, 10, 11, 14], ''],
    ['a.b', 'axb a.b', [4, 7], ''],
    ['(x)', 'f(x) (X)', [1, 4, 5, 8], ''],
    ['[', 'a[b', [1, 2], ''],
    ['/', 'a/b/c', [1, 2, 3, 4], ''],
    ['//', 'a//b', [1, 3], ''],
    ['/x', 'a/xb', [1, 3], ''],
    ['/a.b/', 'axb a.b AYB', [0, 3, 4, 7, 8, 11], ''],
    ['/\\d+ms/', 'took 12ms and 345MS', [5, 9, 14, 19], ''],
    ['/^warn/', 'warn: warn', [0, 4], ''],
    ['/x*/', 'axxbx', [1, 3, 4, 5], ''],
    ['/$/', 'abc', [], ''],
    ['/(/', 'a(b', null, LOG_BAD_REGEX],
    ['/[a-/', 'a', null, LOG_BAD_REGEX],
  ];
  for (const [q, line, want, error] of cases) {
    const query = logQuery(q);
    assert.equal(query.error, error, q);
    assert.deepEqual(query.re ? logRanges(query.re, line) : null, want, q);
  }
});

test('only a literal query may run on the page; every /regex/ goes to the worker', () => {
  const cases = [
    ['', true],
    ['err', true],
    ['(a+)+$', true],
    ['/x', true],
    ['//', true],
    ['/(\\w+\\s?)+$/', false],
    ['/err/', false],
    ['/(/', false],
  ];
  for (const [q, literal] of cases) assert.equal(logQuery(q).literal, literal, q);
});

test('a query runs the same on line after line', () => {
  const { re } = logQuery('ab');
  assert.ok(re);
  const got = ['xab', 'ab ab', 'none', 'AB'].map((l) => logRanges(re, l));
  assert.deepEqual(got, [[1, 3], [0, 2, 3, 5], [], [0, 2]]);
});

test('Enter and Shift+Enter move from match to match, around the ends', () => {
  const counts = [0, 2, 0, 1, 0];
  const cases = [
    [null, 1, { line: 1, k: 0 }],
    [null, -1, { line: 3, k: 0 }],
    [{ line: 1, k: 0 }, 1, { line: 1, k: 1 }],
    [{ line: 1, k: 1 }, 1, { line: 3, k: 0 }],
    [{ line: 3, k: 0 }, 1, { line: 1, k: 0 }],
    [{ line: 3, k: 0 }, -1, { line: 1, k: 1 }],
    [{ line: 1, k: 0 }, -1, { line: 3, k: 0 }],
    // A match that is no longer there (the lines changed): the next line's.
    [{ line: 2, k: 4 }, 1, { line: 3, k: 0 }],
    [{ line: 9, k: 0 }, 1, { line: 1, k: 0 }],
  ];
  for (const [at, dir, want] of cases) assert.deepEqual(logStep(counts, at, dir), want, JSON.stringify([at, dir]));
  assert.equal(logStep([0, 0], null, 1), null);
  assert.equal(logStep([], { line: 0, k: 0 }, -1), null);
  assert.deepEqual(logStep([1], { line: 0, k: 0 }, 1), { line: 0, k: 0 });
});

// Pieces as [mark?, [[classes, text], ...]].
function pieces(line, q) {
  const { re } = logQuery(q);
  assert.ok(re);
  const p = ansiParse(line);
  return logPieces(p.runs, logRanges(re, p.text)).map((x) => [
    x.mark,
    x.runs.map((r) => [ansiClasses(r.style), r.text]),
  ]);
}

test('a line is cut at its marks, across its coloured runs', () => {
  const cases = [
    ['no match', 'plain', 'zz', [[false, [['', 'plain']]]]],
    ['the whole line', 'plain', 'plain', [[true, [['', 'plain']]]]],
    [
      'inside a run',
      'an error here',
      'error',
      [
        [false, [['', 'an ']]],
        [true, [['', 'error']]],
        [false, [['', ' here']]],
      ],
    ],
    [
      'across two runs',
      '\x1b[31mERR\x1b[0mOR!',
      'error',
      [
        [
          true,
          [
            ['a-f1', 'ERR'],
            ['', 'OR'],
          ],
        ],
        [false, [['', '!']]],
      ],
    ],
    [
      'two matches, back to back',
      'abab',
      'ab',
      [
        [true, [['', 'ab']]],
        [true, [['', 'ab']]],
      ],
    ],
    [
      'a match at the end',
      '\x1b[1mok\x1b[0m done',
      'done',
      [
        [
          false,
          [
            ['a-b', 'ok'],
            ['', ' '],
          ],
        ],
        [true, [['', 'done']]],
      ],
    ],
    [
      'after a carriage return',
      'p 10%\rp 100%',
      '100',
      [
        [false, [['', 'p ']]],
        [true, [['', '100']]],
        [false, [['', '%']]],
      ],
    ],
  ];
  for (const [name, line, q, want] of cases) assert.deepEqual(pieces(line, q), want, name);
});
