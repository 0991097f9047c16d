// Which list reply the page shows, and how a refresh asks for the list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { listFresh, storedMs, splitRefresh, LIST_SPLIT_MIN } from '../../src/page/js/order.js';

// Replies as they arrive: [refresh number, full list?] and whether each
// shows.
const orders = [
  {
    name: "a refresh's listing, then its full list",
    replies: [
      [1, false],
      [1, true],
    ],
    want: [true, true],
  },
  {
    name: "a refresh's full list first: its listing is dropped",
    replies: [
      [1, true],
      [1, false],
    ],
    want: [true, false],
  },
  {
    name: 'the same full list twice shows once',
    replies: [
      [1, true],
      [1, true],
    ],
    want: [true, false],
  },
  {
    name: 'an older refresh after a newer one is dropped',
    replies: [
      [2, false],
      [1, true],
      [2, true],
    ],
    want: [true, false, true],
  },
  {
    name: "a newer refresh's listing replaces an older full list",
    replies: [
      [1, true],
      [2, false],
    ],
    want: [true, true],
  },
  {
    name: 'live lists, one refresh each, in order',
    replies: [
      [1, true],
      [2, true],
      [3, true],
    ],
    want: [true, true, true],
  },
  {
    name: "a slow live list after the user's newer refresh is dropped",
    replies: [
      [3, false],
      [2, true],
      [3, true],
    ],
    want: [true, false, true],
  },
];

for (const c of orders) {
  test(`listFresh: ${c.name}`, () => {
    const order = { shown: 0, full: false };
    assert.deepEqual(
      c.replies.map(([my, full]) => listFresh(order, my, full)),
      c.want,
    );
  });
}

test('storedMs reads the stored time of the last full list', () => {
  const cases = [
    [null, -1],
    ['', 0],
    ['320', 320],
    ['749.5', 749.5],
    ['abc', -1],
    ['-5', -1],
    ['Infinity', -1],
    ['1e3', 1000],
  ];
  for (const [text, want] of cases) assert.equal(storedMs(text), want, String(text));
});

test('splitRefresh asks the listing too unless the last full list was quick', () => {
  const cases = [
    [-1, true],
    [0, false],
    [LIST_SPLIT_MIN - 1, false],
    [LIST_SPLIT_MIN, true],
    [2400, true],
  ];
  for (const [took, want] of cases) assert.equal(splitRefresh(took), want, String(took));
});
