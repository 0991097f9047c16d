// @ts-check
// What the details card says: the headline that tells in one sentence why
// a container is in the state it is in (detailWhy), built only from facts
// the engine reported, with numbers; and the small texts of its sections
// (durations, limits, a check's output as plain text). Pure: the clock is
// handed in.
import { bytes } from './usage.js';
import { ansiParse } from './ansi.js';
import { logThousands } from './log_merge.js';

/** @typedef {import('./replies.js').InspectDetails} InspectDetails */

// Signals an exit code above 128 is most often made of, without their
// "SIG".
/** @type {Record<number, string>} */
const WHY_SIGNALS = { 1: 'HUP', 2: 'INT', 3: 'QUIT', 6: 'ABRT', 9: 'KILL', 11: 'SEGV', 13: 'PIPE', 15: 'TERM' };
// A restarted container that has run for less than this is still in its
// loop of restarts.
export const WHY_LOOP_MS = 60000;
// Longest check output the headline quotes, in characters.
export const WHY_OUTPUT_MAX = 160;
// A memory kill, in the same words in the headline, a row's note and the
// timelines.
export const WHY_OOM = 'killed for want of memory';
// The units of a span, largest first: seconds in one, and its noun.
/** @type {[number, string][]} */
const WHY_UNITS = [
  [86400, 'day'],
  [3600, 'hour'],
  [60, 'minute'],
  [1, 'second'],
];

/**
 * A count and its noun: "1 restart", "1,116 restarts".
 * @param {number} n
 * @param {string} noun
 */
export const whyCount = (n, noun) => logThousands(n) + ' ' + noun + (n === 1 ? '' : 's');

/**
 * A check's failing streak: "3 failed checks in a row", in the headline,
 * the Health section and a row's note alike.
 * @param {number} n
 */
export const whyFailing = (n) => whyCount(n, 'failed check') + ' in a row';

/**
 * A span of time in its largest whole unit: "less than a second",
 * "1 second", "3 minutes", "3 hours", "2 days".
 * @param {number} ms
 */
export const whySpan = (ms) => {
  const s = Math.floor(ms / 1000);
  for (const [n, unit] of WHY_UNITS) if (s >= n) return whyCount(Math.floor(s / n), unit);
  return 'less than a second';
};

/**
 * How long ago an RFC 3339 time was, as a phrase ("2 seconds ago"); empty
 * when the time is empty or unreadable. A time slightly ahead of the
 * page's clock (another machine's) counts as now.
 * @param {string} time
 * @param {number} now milliseconds since the epoch
 */
export const whyAgo = (time, now) => {
  // Date.parse reads an empty time as NaN, too.
  const t = Date.parse(time);
  return isFinite(t) ? whySpan(Math.max(0, now - t)) + ' ago' : '';
};

/**
 * A text cut to at most `max` characters, its last one an ellipsis where
 * it was cut.
 * @param {string} text
 * @param {number} max
 */
export const whyCut = (text, max) => (text.length > max ? text.slice(0, max - 1) + '\u2026' : text);

/**
 * A check's output as plain lines: escapes removed, white space folded
 * and trimmed in each; the lines with nothing left are empty.
 * @param {string} output
 */
export const whyLines = (output) => output.split('\n').map((line) => ansiParse(line).text.replace(/\s+/g, ' ').trim());

/**
 * A check's output as the headline quotes it: escapes removed, white space
 * folded, cut at WHY_OUTPUT_MAX characters.
 * @param {string} output
 */
export const whyOutput = (output) => whyCut(whyLines(output).filter(Boolean).join(' '), WHY_OUTPUT_MAX);

/**
 * A limit in bytes as the page writes every size ("16 MiB", "2 GiB": usage.js's
 * bytes, so that one limit reads the same in the headline and in Set-up), or
 * empty for none (0, or -1 for memory and swap without a limit).
 * @param {number} n
 */
export const whyLimit = (n) => (n > 0 ? bytes(n) : '');

/**
 * A process killed by signal n: "killed (SIGTERM)", "killed (signal 4)";
 * a SIGKILL beside a memory limit says the limit, without claiming that
 * the limit was what killed it. The headline and a row's note alike.
 * @param {number} n
 * @param {string} limit the memory limit's text, or empty without one
 */
export const whyKilled = (n, limit) =>
  'killed (' +
  (WHY_SIGNALS[n] ? 'SIG' + WHY_SIGNALS[n] : 'signal ' + n) +
  ')' +
  (n === 9 && limit ? '; its memory limit is ' + limit : '');

/**
 * What an exit code says of how the process ended, after "with code N":
 * a memory kill only where the engine reported it.
 * @param {InspectDetails} d
 */
const exitCause = (d) => {
  const st = d.state;
  const code = st.exit_code;
  const limit = whyLimit(d.limits.memory);
  const cause = st.oom_killed
    ? WHY_OOM + (limit ? ' (limit ' + limit + ')' : '')
    : code > 128 && code < 160
      ? whyKilled(code - 128, limit)
      : st.error;
  return cause ? ': ' + cause : '';
};

/**
 * The restarts phrase: "1,116 restarts under policy always".
 * @param {InspectDetails['state']} st the engine's state
 */
const restarts = (st) => whyCount(st.restart_count, 'restart') + ' under policy ' + st.restart_policy.name;

/**
 * Whether an engine's state word says the container's process ended.
 * @param {string} status
 */
export const whyEnded = (status) => status === 'exited' || status === 'stopped' || status === 'dead';

/**
 * The headline: why the container is as it is, in one sentence. A crash
 * loop's last exit comes from the engine's state, or, where the state lost
 * it (podman reports 0 between restarts), from the latest death of the
 * timeline (`lastExit`, see rowLastExit).
 * @param {InspectDetails} d
 * @param {number} now milliseconds since the epoch
 * @param {{code: number, at: string} | null} [lastExit]
 * @returns {string}
 */
export const detailWhy = (d, now, lastExit = null) => {
  const st = d.state;
  const status = st.status;
  const h = d.health;
  const paused = status === 'paused';
  const running = status === 'running' || paused;
  if (running && h.status === 'unhealthy') {
    const last = h.log.at(-1);
    const said = last ? whyOutput(last.output) : '';
    return (
      'Unhealthy: ' +
      whyFailing(h.failing_streak) +
      (last ? '; the last one printed' + (said ? ': ' + said : ' nothing') : '') +
      (said && /[.!?\u2026]$/.test(said) ? '' : '.')
    );
  }
  const since = whyAgo(st.started_at, now).replace(/ ago$/, '');
  // A container that keeps being restarted runs only for moments; podman
  // reports it running, its last exit code already gone.
  const restarted = st.restart_count > 0;
  const looping = restarted && st.restart_policy.name !== 'no';
  const again = status === 'running' && looping && since && now - Date.parse(st.started_at) < WHY_LOOP_MS;
  if (status === 'restarting' || again) {
    // Restarting, the engine's state still holds the exit it restarts from.
    const exit = again ? lastExit : lastExit || { code: st.exit_code, at: st.finished_at };
    const ago = exit && whyAgo(exit.at, now);
    // Its last exit: "; it last exited with code 3, 2 seconds ago", with
    // what the code says where it is the engine's own.
    return (
      'Restarting: ' +
      restarts(st) +
      (exit
        ? '; it last exited with code ' +
          exit.code +
          (exit.code === st.exit_code ? exitCause(d) : '') +
          (ago ? ', ' + ago : '')
        : '') +
      (again ? '; running again for ' + since : '') +
      '.'
    );
  }
  if (running) {
    return (
      (paused ? 'Paused' : 'Running') +
      (since ? (paused ? ' after running' : '') + ' for ' + since : '') +
      (looping ? ' after ' + restarts(st) : '') +
      (h.status === 'healthy' ? '; healthy' : h.status === 'starting' ? '; its health check is starting' : '') +
      '.'
    );
  }
  if (whyEnded(status)) {
    const ago = whyAgo(st.finished_at, now);
    return (
      'Exited ' +
      (ago ? ago + ' ' : '') +
      'with code ' +
      st.exit_code +
      exitCause(d) +
      (restarted ? ', after ' + restarts(st) : '') +
      '.'
    );
  }
  if (status === 'created' || status === 'configured') {
    const ago = whyAgo(d.setup.created, now);
    return 'Created' + (ago ? ' ' + ago : '') + ', never started.';
  }
  return 'State: ' + (status || 'unknown') + '.';
};

/**
 * A duration of the check's timing in nanoseconds as text: "30 s",
 * "1.5 s", "500 ms"; empty for 0 (the engine's default).
 * @param {number} ns
 */
export const whyNs = (ns) =>
  !ns ? '' : ns / 1e6 < 1000 ? Math.round(ns / 1e6) + ' ms' : Math.round(ns / 1e6 / 100) / 10 + ' s';

/**
 * The memory in use as a share of the limit: "12 MiB of 16 MiB (75%)";
 * empty when the container has no limit or the use is unknown.
 * @param {number | null} used bytes
 * @param {InspectDetails} d
 */
export const whyMemoryShare = (used, d) => {
  const limit = d.limits.memory;
  if (!(limit > 0) || used === null || !isFinite(used)) return '';
  return bytes(used) + ' of ' + bytes(limit) + ' (' + Math.round((used / limit) * 100) + '%)';
};
