// The log search's regular expressions in a worker: the worker's own script
// as the build made it (HULLMON_PAGE_OUT, the build's src/page folder) run
// alone, the lines cut into pieces, and the searcher against a fake
// worker on a clock of its own (answers in order, stale ones dropped, the
// deadline that ends the worker).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { readFileSync } from 'node:fs';
import { fakeTimers } from './fake_timers.mjs';
import {
  LOG_NO_WORKER,
  LOG_PIECE_CHARS,
  LOG_PIECE_LINES,
  LOG_TOO_SLOW,
  logSearcher,
  logWorkerCut,
} from '../../src/page/js/log_worker.js';
import { logQuery, logRanges } from '../../src/page/js/log_search.js';

// The worker's script in a context of its own whose only name is `self`,
// as a worker started from it has: asks in, answers out.
function workerAlone(script) {
  const answers = [];
  const self = { onmessage: null, postMessage: (a) => answers.push(structuredClone(a)) };
  vm.runInNewContext(script, { self });
  assert.equal(typeof self.onmessage, 'function');
  // Its first word, unasked: it has started.
  assert.deepEqual(answers.splice(0), [{ id: 0, hits: [] }]);
  return { ask: (data) => self.onmessage({ data: structuredClone(data) }), answers };
}

const built = process.env.HULLMON_PAGE_OUT;
test('the worker script stands alone and answers each ask with its lines’ ranges', { skip: !built }, () => {
  const w = workerAlone(readFileSync(`${built}/log_worker.js`, 'utf8'));
  const lines = ['took 12ms and 345MS', 'none', '', 'x 1ms'];
  for (const q of ['/\\d+ms/', '/x*/', '/^/']) {
    const { re } = logQuery(q);
    w.ask({ id: 7, source: re.source, flags: re.flags, lines });
    assert.deepEqual(w.answers.pop(), { id: 7, hits: lines.map((l) => logRanges(re, l)) }, q);
  }
  // A pattern the engine refuses answers null rather than nothing.
  w.ask({ id: 8, source: '(', flags: 'gi', lines });
  assert.deepEqual(w.answers.pop(), { id: 8, hits: null });
  w.ask({ id: 9, source: 'b', flags: 'gi', lines: ['abcb'] });
  assert.deepEqual(w.answers.pop(), { id: 9, hits: [[1, 2, 3, 4]] });
});

test('lines are cut into pieces by count and by characters, a long line alone', () => {
  const x = (n) => 'x'.repeat(n);
  const cases = [
    // texts, lines, chars, ends
    [[], 3, 10, []],
    [['a'], 3, 10, [1]],
    [['a', 'b', 'c', 'd', 'e', 'f', 'g'], 3, 100, [3, 6, 7]],
    [[x(4), x(4), x(4)], 10, 8, [2, 3]],
    [[x(4), x(20), x(4)], 10, 8, [1, 2, 3]],
    [[x(20)], 10, 8, [1]],
    [['', '', ''], 10, 0, [3]],
  ];
  for (const [texts, lines, chars, ends] of cases) {
    assert.deepEqual(logWorkerCut(texts, lines, chars), ends, JSON.stringify([texts, lines, chars]));
  }
  const many = Array.from({ length: 2500 }, () => x(10));
  assert.deepEqual(logWorkerCut(many, LOG_PIECE_LINES, LOG_PIECE_CHARS), [1000, 2000, 2500]);
});

// A searcher on fake workers: each started worker records what it was
// asked and can answer (by the real logRanges), break, or stay silent. It
// says it has started at once, or (late) when the test says so.
function rig({ spawnThrows = false, late = false } = {}) {
  const timers = fakeTimers();
  const workers = [];
  const said = [];
  const s = logSearcher({
    spawn(answer, broke) {
      if (spawnThrows) throw new Error('refused by the policy');
      const w = { asks: [], ended: false, answer, broke, started: () => answer({ id: 0, hits: [] }) };
      workers.push(w);
      if (!late) w.started();
      return {
        postMessage: (ask) => w.asks.push(ask),
        terminate: () => {
          w.ended = true;
        },
      };
    },
    timers,
    deadline: 250,
    hits: (tag, hits) => said.push([tag, hits]),
    failed: (why) => said.push(['failed', why]),
    done: () => said.push(['done']),
  });
  // The worker `w` answers its ask `k` (by default its last).
  const reply = (w, k = w.asks.length - 1) => {
    const ask = w.asks[k];
    const re = new RegExp(ask.source, ask.flags);
    w.answer({ id: ask.id, hits: ask.lines.map((l) => logRanges(re, l)) });
  };
  const take = () => said.splice(0);
  return { s, timers, workers, reply, take };
}

test('pieces go one at a time, answers come back by tag, then done', () => {
  const { s, workers, reply, take } = rig();
  s.search(logQuery('/b+/').re);
  const texts = Array.from({ length: LOG_PIECE_LINES + 1 }, (_, i) => (i === 0 || i === LOG_PIECE_LINES ? 'abb' : ''));
  s.add(
    texts.map((_, i) => i),
    texts,
  );
  assert.equal(workers.length, 1);
  assert.deepEqual(
    workers[0].asks.map((a) => [a.source, a.flags, a.lines.length]),
    [['b+', 'gi', LOG_PIECE_LINES]],
  );
  assert.equal(s.busy(), true);
  reply(workers[0]);
  const first = take();
  assert.equal(first.length, LOG_PIECE_LINES);
  assert.deepEqual(first[0], [0, [1, 3]]);
  assert.deepEqual(first[1], [1, []]);
  assert.equal(workers[0].asks.length, 2);
  reply(workers[0]);
  assert.deepEqual(take(), [[LOG_PIECE_LINES, [1, 3]], ['done']]);
  assert.equal(s.busy(), false);
  // Followed lines go to the same worker.
  s.add(['new'], ['xbx']);
  reply(workers[0]);
  assert.deepEqual(take(), [['new', [1, 2]], ['done']]);
  assert.equal(workers.length, 1);
  // No query, or no lines: nothing is asked.
  s.search(null);
  s.add(['a'], ['b']);
  assert.deepEqual([workers[0].asks.length, take(), s.busy()], [3, [], false]);
});

test('past the deadline the worker is ended, the query gives up, the next one starts a fresh worker', () => {
  const { s, timers, workers, reply, take } = rig();
  s.search(logQuery('/(\\w+\\s?)+$/').re);
  s.add(['a', 'b'], ['aaaa!', 'bbbb!']);
  timers.advance(249);
  assert.deepEqual([take(), workers[0].ended], [[], false]);
  timers.advance(1);
  assert.deepEqual(take(), [['failed', LOG_TOO_SLOW]]);
  assert.equal(workers[0].ended, true);
  assert.equal(s.busy(), false);
  // An answer the ended worker still sends is not heard; followed lines are
  // not searched under the query given up.
  reply(workers[0]);
  s.add(['c'], ['cccc!']);
  timers.advance(1000);
  assert.deepEqual([take(), workers.length], [[], 1]);

  s.search(logQuery('/c/').re);
  s.add(['c'], ['cc']);
  assert.equal(workers.length, 2);
  timers.advance(200);
  reply(workers[1]);
  timers.advance(1000);
  assert.deepEqual(take(), [['c', [0, 1, 1, 2]], ['done']]);
  // The deadline is per piece: each answered in time, the search goes on.
  s.add(['d', 'e'], ['c'.repeat(LOG_PIECE_CHARS), 'c']);
  timers.advance(200);
  reply(workers[1]);
  timers.advance(200);
  reply(workers[1]);
  assert.deepEqual(
    take().map((x) => x[0]),
    ['d', 'e', 'done'],
  );
});

test('a worker slow to start is waited for: the deadline runs from its start', () => {
  const { s, timers, workers, reply, take } = rig({ late: true });
  s.search(logQuery('/x/').re);
  s.add(['a'], ['x']);
  timers.advance(1000);
  assert.deepEqual([take(), s.busy()], [[], true]);
  workers[0].started();
  timers.advance(249);
  reply(workers[0]);
  assert.deepEqual(take(), [['a', [0, 1]], ['done']]);
  // Started, its next pieces have the deadline from when they are sent.
  s.add(['b'], ['x']);
  timers.advance(250);
  assert.deepEqual(take(), [['failed', LOG_TOO_SLOW]]);
});

test('a newer query or lines gone make the answer out stale: its worker ends', () => {
  const cases = [
    ['a new query', (s) => s.search(logQuery('/y/').re)],
    ['the lines dropped', (s) => s.forget()],
  ];
  for (const [name, change] of cases) {
    const { s, timers, workers, reply, take } = rig();
    s.search(logQuery('/x/').re);
    s.add(['old1'], ['x']);
    s.add(['old2'], ['xx']);
    change(s);
    assert.equal(workers[0].ended, true, name);
    reply(workers[0]);
    assert.deepEqual([take(), s.busy()], [[], false], name);
    // Its deadline is gone with it, and the next lines go to a fresh worker.
    timers.advance(1000);
    s.add(['new'], ['xy']);
    assert.equal(workers.length, 2, name);
    reply(workers[1]);
    assert.deepEqual(take()[0][0], 'new', name);
  }
  // A reply to an ask other than the one out is not taken.
  const { s, workers, take } = rig();
  s.search(logQuery('/x/').re);
  s.add(['a'], ['x']);
  workers[0].answer({ id: workers[0].asks[0].id + 1, hits: [[0, 1]] });
  assert.deepEqual([take(), s.busy()], [[], true]);
});

test('a worker that cannot start or breaks, or a pattern the engine gives up, says why; one started ahead only when searching', () => {
  const noStart = rig({ spawnThrows: true });
  noStart.s.search(logQuery('/x/').re);
  noStart.s.add(['a'], ['x']);
  assert.deepEqual(noStart.take(), [['failed', LOG_NO_WORKER]]);

  const broken = rig();
  broken.s.search(logQuery('/x/').re);
  broken.s.add(['a'], ['x']);
  broken.workers[0].broke();
  assert.deepEqual(broken.take(), [['failed', LOG_NO_WORKER]]);
  assert.equal(broken.workers[0].ended, true);

  // Started ahead, while the query is still typed: a refusal or a break
  // says nothing yet; the search proper starts another and says why.
  const ahead = rig();
  ahead.s.warm();
  ahead.s.warm();
  assert.equal(ahead.workers.length, 1);
  ahead.workers[0].broke();
  assert.deepEqual([ahead.take(), ahead.workers[0].ended], [[], true]);
  ahead.s.search(logQuery('/x/').re);
  ahead.s.add(['a'], ['x']);
  assert.equal(ahead.workers.length, 2);
  ahead.reply(ahead.workers[1]);
  assert.deepEqual(ahead.take(), [['a', [0, 1]], ['done']]);
  const aheadRefused = rig({ spawnThrows: true });
  aheadRefused.s.warm();
  assert.deepEqual(aheadRefused.take(), []);

  const refused = rig();
  refused.s.search(logQuery('/x/').re);
  refused.s.add(['a', 'b'], ['x', 'x']);
  refused.workers[0].answer({ id: refused.workers[0].asks[0].id, hits: null });
  assert.deepEqual(refused.take(), [['failed', LOG_TOO_SLOW]]);
  assert.equal(refused.workers[0].ended, true);
});
