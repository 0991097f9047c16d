// @ts-check
// The timer behind the live view and log following: it asks again a fixed
// time after the previous request ended, so a slow engine is never asked
// twice at once. No DOM: the clock and the timer functions are handed in,
// so a test runs minutes of it in no time.

/**
 * A clock in ms and the timer functions to run with it.
 * @typedef {Object} Timers
 * @property {() => number} now
 * @property {(run: () => void, ms: number) => number} setTimeout
 * @property {(id: number) => void} clearTimeout
 */

/**
 * What a repeater asks and when: `every` ms after the last request ended,
 * `retry` ms after a failed one, only while may() holds.
 * @typedef {Object} RepeatRule
 * @property {number} every
 * @property {number} retry
 * @property {() => boolean} may
 * @property {() => void} ask
 */

/**
 * @typedef {Object} Repeater
 * @property {() => void} started a request of its kind went out (by the timer or not)
 * @property {(failed?: boolean) => number} ended one ended, at the time it returns; failed (when given) chooses the next pause
 * @property {() => void} plan sets the timer anew from what holds now
 * @property {() => number} out how many of its requests are out
 */

/**
 * A timer for one kind of request. Every end of a request, and every change
 * of what may() reads, must call plan(): it sets the next request `every`
 * (or `retry`) ms after the last end, at once when that time has passed,
 * and sets none while a request is out or may() is false. When the timer
 * fires, it asks only if that still holds.
 * @param {Timers} timers
 * @param {RepeatRule} rule
 * @returns {Repeater}
 */
export function repeater(timers, rule) {
  let out = 0;
  let ended = 0;
  let failed = false;
  let timer = 0;
  function ready() {
    return rule.may() && out === 0;
  }
  return {
    started() {
      out++;
    },
    ended(f) {
      out--;
      ended = timers.now();
      if (f !== undefined) failed = f;
      return ended;
    },
    plan() {
      timers.clearTimeout(timer);
      timer = 0;
      if (!ready()) return;
      const wait = (failed ? rule.retry : rule.every) - (timers.now() - ended);
      timer = timers.setTimeout(
        () => {
          timer = 0;
          if (ready()) rule.ask();
        },
        Math.max(0, wait),
      );
    },
    out() {
      return out;
    },
  };
}
