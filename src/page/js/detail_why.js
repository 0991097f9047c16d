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

// Signals an exit code above 128 is most often made of.
const WHY_SIGNALS = Object.freeze({
  1: 'SIGHUP',
  2: 'SIGINT',
  3: 'SIGQUIT',
  6: 'SIGABRT',
  9: 'SIGKILL',
  11: 'SIGSEGV',
  13: 'SIGPIPE',
  15: 'SIGTERM',
});
// A restarted container that has run for less than this is still in its
// loop of restarts.
export const WHY_LOOP_MS = 60000;
// Longest check output the headline quotes, in characters.
export const WHY_OUTPUT_MAX = 160;

/**
 * A count and its noun: "1 restart", "1,116 restarts".
 * @param {number} n
 * @param {string} noun
 */
export function whyCount(n, noun) {
  return logThousands(n) + ' ' + noun + (n === 1 ? '' : 's');
}

/**
 * A span of time in its largest whole unit: "less than a second",
 * "1 second", "3 minutes", "3 hours", "2 days".
 * @param {number} ms
 */
export function whySpan(ms) {
  const s = Math.floor(ms / 1000);
  if (s < 1) return 'less than a second';
  if (s < 60) return whyCount(s, 'second');
  if (s < 3600) return whyCount(Math.floor(s / 60), 'minute');
  if (s < 86400) return whyCount(Math.floor(s / 3600), 'hour');
  return whyCount(Math.floor(s / 86400), 'day');
}

/**
 * How long ago an RFC 3339 time was, as a phrase ("2 seconds ago"); empty
 * when the time is empty or unreadable. A time slightly ahead of the
 * page's clock (another machine's) counts as now.
 * @param {string} time
 * @param {number} now milliseconds since the epoch
 */
export function whyAgo(time, now) {
  const t = Date.parse(time);
  if (!time || !isFinite(t)) return '';
  return whySpan(Math.max(0, now - t)) + ' ago';
}

/**
 * A check's output as the headline quotes it: escapes removed, white space
 * folded, cut at WHY_OUTPUT_MAX characters.
 * @param {string} output
 */
export function whyOutput(output) {
  const text = output
    .split('\n')
    .map((line) => ansiParse(line).text)
    .join(' ')
    .replace(/\s+/g, ' ')
    .trim();
  return text.length > WHY_OUTPUT_MAX ? text.slice(0, WHY_OUTPUT_MAX - 1) + '\u2026' : text;
}

/**
 * A limit in bytes as the page writes every size ("16 MiB", "2 GiB": usage.js's
 * bytes, so that one limit reads the same in the headline and in Set-up), or
 * empty for none (0, or -1 for memory and swap without a limit).
 * @param {number} n
 */
export function whyLimit(n) {
  return n > 0 ? bytes(n) : '';
}

/**
 * The memory limit's text, "16 MiB", or empty without a limit.
 * @param {InspectDetails} d
 */
export function whyMemory(d) {
  return whyLimit(d.limits.memory);
}

/**
 * What an exit code says of how the process ended, after "with code N":
 * a memory kill only where the engine reported it.
 * @param {InspectDetails} d
 */
function exitCause(d) {
  const code = d.state.exit_code;
  const limit = whyMemory(d);
  if (d.state.oom_killed) return ': killed for want of memory' + (limit ? ' (limit ' + limit + ')' : '');
  if (code > 128 && code < 160) {
    const n = code - 128;
    const name = /** @type {Record<number, string>} */ (WHY_SIGNALS)[n] || 'signal ' + n;
    return ': killed (' + name + ')' + (n === 9 && limit ? '; its memory limit is ' + limit : '');
  }
  return d.state.error ? ': ' + d.state.error : '';
}

/**
 * The restarts phrase: "1,116 restarts under policy always".
 * @param {InspectDetails} d
 */
function restarts(d) {
  return whyCount(d.state.restart_count, 'restart') + ' under policy ' + d.state.restart_policy.name;
}

/**
 * The health phrase of a running container, or empty without a check.
 * @param {InspectDetails} d
 */
function healthPhrase(d) {
  const h = d.health;
  if (h.status === 'healthy') return 'healthy';
  if (h.status === 'starting') return 'its health check is starting';
  return '';
}

/**
 * The last exit of a crash loop: "; it last exited with code 3, 2 seconds
 * ago", with what the code says where it is the engine's own.
 * @param {InspectDetails} d
 * @param {{code: number, at: string}} exit
 * @param {number} now
 */
function lastExitPhrase(d, exit, now) {
  const ago = whyAgo(exit.at, now);
  const cause = exit.code === d.state.exit_code ? exitCause(d) : '';
  return '; it last exited with code ' + exit.code + cause + (ago ? ', ' + ago : '');
}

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
export function detailWhy(d, now, lastExit = null) {
  const st = d.state;
  const status = st.status;
  const h = d.health;
  const running = status === 'running' || status === 'paused';
  if (status === 'restarting') {
    const exit = lastExit || { code: st.exit_code, at: st.finished_at };
    return 'Restarting: ' + restarts(d) + lastExitPhrase(d, exit, now) + '.';
  }
  if (running && h.status === 'unhealthy') {
    const last = h.log.length ? h.log[h.log.length - 1] : null;
    const said = last ? whyOutput(last.output) : '';
    return (
      'Unhealthy: ' +
      whyCount(h.failing_streak, 'failed check') +
      ' in a row' +
      (last ? (said ? '; the last one printed: ' + said : '; the last one printed nothing') : '') +
      (said && /[.!?\u2026]$/.test(said) ? '' : '.')
    );
  }
  const since = whyAgo(st.started_at, now).replace(/ ago$/, '');
  // A container that keeps being restarted runs only for moments; podman
  // reports it running, its last exit code already gone.
  const looping = st.restart_count > 0 && st.restart_policy.name !== 'no';
  if (status === 'running' && looping && since && now - Date.parse(st.started_at) < WHY_LOOP_MS) {
    return (
      'Restarting: ' +
      restarts(d) +
      (lastExit ? lastExitPhrase(d, lastExit, now) : '') +
      '; running again for ' +
      since +
      '.'
    );
  }
  if (running) {
    const lead = status === 'paused' ? 'Paused after running for ' : 'Running for ';
    const loop = looping ? ' after ' + restarts(d) : '';
    const health = healthPhrase(d);
    return (
      (since ? lead + since : status === 'paused' ? 'Paused' : 'Running') + loop + (health ? '; ' + health : '') + '.'
    );
  }
  if (status === 'exited' || status === 'stopped' || status === 'dead') {
    const ago = whyAgo(st.finished_at, now);
    const after = st.restart_count > 0 ? ', after ' + restarts(d) : '';
    return 'Exited ' + (ago ? ago + ' ' : '') + 'with code ' + st.exit_code + exitCause(d) + after + '.';
  }
  if (status === 'created' || status === 'configured') {
    const ago = whyAgo(d.setup.created, now);
    return 'Created' + (ago ? ' ' + ago : '') + ', never started.';
  }
  return 'State: ' + (status || 'unknown') + '.';
}

/**
 * A duration of the check's timing in nanoseconds as text: "30 s",
 * "1.5 s", "500 ms"; empty for 0 (the engine's default).
 * @param {number} ns
 */
export function whyNs(ns) {
  if (!ns) return '';
  const ms = ns / 1e6;
  return ms < 1000 ? Math.round(ms) + ' ms' : Math.round(ms / 100) / 10 + ' s';
}

/**
 * The memory in use as a share of the limit: "12 MiB of 16 MiB (75%)";
 * empty when the container has no limit or the use is unknown.
 * @param {number | null} used bytes
 * @param {InspectDetails} d
 */
export function whyMemoryShare(used, d) {
  const limit = d.limits.memory;
  if (!(limit > 0) || used === null || !isFinite(used)) return '';
  return bytes(used) + ' of ' + bytes(limit) + ' (' + Math.round((used / limit) * 100) + '%)';
}
