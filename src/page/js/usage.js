// @ts-check
// CPU and memory figures: reading the usage texts of a list's rows,
// writing sample values back as text, carrying the last full list's
// figures over to a list without usage, and the usage history of each
// container. No DOM: the history and the carried figures are maps the
// caller owns.
import { str } from './replies.js';

/** @import { Container } from './replies.js' */

/**
 * The figures of one container in the last full list, kept for a list
 * asked without usage.
 * @typedef {{state: string, cpu: string, mem: string}} KeptUsage
 */

/**
 * The samples of one container, oldest first: CPU in percent, memory in
 * bytes in use.
 * @typedef {{cpu: number[], mem: number[]}} Samples
 */

// The last HIST_MAX samples of CPU (percent) and memory (bytes in use) of
// each container id, from full lists, in memory only.
export const HIST_MAX = 60;
/** @type {Samples} */
const NO_HISTORY = { cpu: [], mem: [] };

/**
 * The percent of a usage text such as "0.15%".
 * @param {string} t
 * @returns {number | null}
 */
export function cpuValue(t) {
  const m = /^\s*([0-9]+(?:\.[0-9]+)?)\s*%/.exec(t);
  return m ? parseFloat(m[1]) : null;
}
/**
 * The used part of a usage text such as "800KiB / 23.54GiB", in bytes:
 * B, then kB, MB, GB, TB (powers of 1000, as podman writes them) or KiB,
 * MiB, GiB, TiB (powers of 1024, as Docker does); "iB" alone is no unit.
 * @param {string} t
 * @returns {number | null}
 */
export function memValue(t) {
  const m = /^\s*([0-9]+(?:\.[0-9]+)?)\s*([kKMGT]?)(i?)B\b/.exec(t);
  if (!m || (m[3] && !m[2])) return null;
  return parseFloat(m[1]) * (m[3] ? 1024 : 1000) ** ' kmgt'.indexOf(m[2].toLowerCase());
}

/** @param {number} v */
export function percent(v) {
  return Math.round(v * 100) / 100 + '%';
}
/** @param {number} v */
export function bytes(v) {
  const u = ['B', 'KiB', 'MiB', 'GiB', 'TiB'];
  let i = 0;
  while (v >= 1024 && i < u.length - 1) {
    v /= 1024;
    i++;
  }
  return Math.round(v * 10) / 10 + ' ' + u[i];
}

// The figures of the last full list shown, by id and state: a list without
// usage keeps showing them for the rows it shares with it until the next
// full list comes, as the page did before it asked for the listing alone.
/**
 * Fills the empty figures of a list without usage from those kept, or,
 * for a full list, returns its figures as the ones to keep.
 * @param {Map<string, KeptUsage>} kept the figures of the last full list
 * @param {Container[]} rows
 * @param {boolean} full
 * @returns {Map<string, KeptUsage>} what to keep from now on
 */
export function carryUsage(kept, rows, full) {
  if (full) {
    /** @type {Map<string, KeptUsage>} */
    const next = new Map();
    rows.forEach((c) => {
      if (c && (str(c.cpu) || str(c.mem))) next.set(str(c.id), { state: str(c.state), cpu: c.cpu, mem: c.mem });
    });
    return next;
  }
  rows.forEach((c) => {
    const u = c && !str(c.cpu) && !str(c.mem) && kept.get(str(c.id));
    if (u && u.state === str(c.state)) {
      c.cpu = u.cpu;
      c.mem = u.mem;
    }
  });
  return kept;
}

/**
 * The samples of one id; none when it has no history.
 * @param {Map<string, Samples>} hist
 * @param {string} id
 * @returns {Samples}
 */
export function samplesOf(hist, id) {
  return hist.get(id) || NO_HISTORY;
}

/**
 * @param {number[]} a
 * @param {number} v
 */
function pushSample(a, v) {
  a.push(v);
  if (a.length > HIST_MAX) a.splice(0, a.length - HIST_MAX);
}

/**
 * Takes one sample per container from a full list, and forgets every id
 * the list no longer holds.
 * @param {Map<string, Samples>} hist
 * @param {readonly Container[]} rows
 * @param {boolean} full
 */
export function remember(hist, rows, full) {
  const seen = new Set();
  rows.forEach((c) => {
    if (!c) return;
    const id = str(c.id);
    seen.add(id);
    if (!full) return;
    const cpu = cpuValue(str(c.cpu));
    const mem = memValue(str(c.mem));
    if (cpu === null && mem === null) return;
    let h = hist.get(id);
    if (!h) {
      h = { cpu: [], mem: [] };
      hist.set(id, h);
    }
    if (cpu !== null) pushSample(h.cpu, cpu);
    if (mem !== null) pushSample(h.mem, mem);
  });
  hist.forEach((h, id) => {
    if (!seen.has(id)) hist.delete(id);
  });
}
