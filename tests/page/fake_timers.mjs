// A clock that moves only when told, for the parts that take their timers
// as an argument (schedule.js, log_worker.js): minutes of waiting run in a
// few milliseconds. Not a test itself (the CTest glob takes *.test.mjs).

/**
 * The clock: now(), setTimeout(fire, ms) and clearTimeout(id) as the parts
 * call them; runTo(to) runs every timer due up to `to` in time order, each
 * at its own time (a timer it sets that falls due by `to` runs too), then
 * stops at `to`; advance(ms) is runTo(now() + ms).
 */
export function fakeTimers() {
  let now = 0;
  let nextId = 1;
  const pending = new Map();
  const runTo = (to) => {
    for (;;) {
      let first = null;
      for (const [id, t] of pending) if (t.at <= to && (!first || t.at < first[1].at)) first = [id, t];
      if (!first) break;
      pending.delete(first[0]);
      now = first[1].at;
      first[1].fire();
    }
    now = to;
  };
  return {
    now: () => now,
    setTimeout: (fire, ms) => {
      const id = nextId++;
      pending.set(id, { at: now + ms, fire });
      return id;
    },
    clearTimeout: (id) => {
      pending.delete(id);
    },
    runTo,
    advance: (ms) => runTo(now + ms),
  };
}
