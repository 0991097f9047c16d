// The timer of the live view and of Follow, on a clock of its own: minutes
// of refreshing run in a few milliseconds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { repeater } from '../../src/page/js/schedule.js';
import { fakeTimers } from './fake_timers.mjs';

const LIVE = { every: 5000, retry: 30000 };
const FOLLOW = { every: 2000, retry: 2000 };
const TOOK = 100; // every request answers after 100 ms

// One run: a request goes out at 0 (the page's first list), then the events
// happen at their times. Gives the times the timer asked at.
function run({ rule, fails = () => false, events = [], until, on = true }) {
  const timers = fakeTimers();
  const state = { on, shown: true };
  const asked = [];
  const r = repeater(timers, {
    ...rule,
    may: () => state.on && state.shown,
    ask: () => {
      asked.push(timers.now());
      request(true);
    },
  });
  // outcome false: a request that says nothing of the next pause (the
  // listing alone).
  function request(outcome) {
    r.started();
    const n = asked.length;
    timers.setTimeout(() => {
      r.ended(outcome ? fails(n) : undefined);
      r.plan();
    }, TOOK);
  }
  const does = {
    off: () => {
      state.on = false;
      r.plan();
    },
    on: () => {
      state.on = true;
      r.plan();
    },
    hide: () => {
      state.shown = false;
      r.plan();
    },
    show: () => {
      state.shown = true;
      r.plan();
    },
    refresh: () => request(true),
    listing: () => request(false),
  };
  request(true);
  for (const [at, what] of events) timers.setTimeout(does[what], at);
  timers.runTo(until);
  return asked;
}

const cases = [
  { name: 'live: 5 s after each list ended', rule: LIVE, until: 16000, want: [5100, 10200, 15300] },
  { name: 'live: 30 s after a failed list', rule: LIVE, fails: () => true, until: 61000, want: [30100, 60200] },
  {
    name: 'live: back to 5 s once a list succeeds',
    rule: LIVE,
    fails: (n) => n === 0,
    until: 36000,
    want: [30100, 35200],
  },
  { name: 'live: off asks nothing', rule: LIVE, on: false, until: 60000, want: [] },
  {
    name: 'live: on later asks at once when the wait is over',
    rule: LIVE,
    on: false,
    events: [[7000, 'on']],
    until: 12500,
    want: [7000, 12100],
  },
  {
    name: 'live: on soon after a list waits out the rest',
    rule: LIVE,
    on: false,
    events: [[1000, 'on']],
    until: 6000,
    want: [5100],
  },
  { name: 'live: off stops the planned list', rule: LIVE, events: [[3000, 'off']], until: 60000, want: [] },
  {
    name: 'live: hidden asks nothing, shown after a long pause asks at once',
    rule: LIVE,
    events: [
      [1000, 'hide'],
      [42000, 'show'],
    ],
    until: 42050,
    want: [42000],
  },
  {
    name: 'live: shown again within the wait keeps the wait',
    rule: LIVE,
    events: [
      [1000, 'hide'],
      [3000, 'show'],
    ],
    until: 6000,
    want: [5100],
  },
  {
    name: 'live: a list of the user out at the due time holds it back',
    rule: LIVE,
    events: [[5050, 'refresh']],
    until: 10200,
    want: [10150],
  },
  {
    name: 'live: the listing alone keeps the pause of a failed list',
    rule: LIVE,
    fails: () => true,
    events: [[1000, 'listing']],
    until: 31500,
    want: [31100],
  },
  { name: 'follow: 2 s after each reply', rule: FOLLOW, until: 6400, want: [2100, 4200, 6300] },
  { name: 'follow: a failure waits the same', rule: FOLLOW, fails: () => true, until: 4300, want: [2100, 4200] },
  { name: 'follow: a closed card asks nothing', rule: FOLLOW, events: [[2150, 'off']], until: 20000, want: [2100] },
];

for (const c of cases) {
  test(c.name, () => {
    assert.deepEqual(run(c), c.want);
  });
}

test('two requests out at once: the timer waits for both', () => {
  const timers = fakeTimers();
  const asked = [];
  const r = repeater(timers, { ...LIVE, may: () => true, ask: () => asked.push(timers.now()) });
  r.started();
  r.started();
  assert.equal(r.out(), 2);
  timers.runTo(100);
  r.ended(false);
  r.plan();
  timers.runTo(6000);
  assert.deepEqual(asked, []);
  r.ended(false);
  r.plan();
  timers.runTo(12000);
  assert.deepEqual(asked, [11000]);
});
