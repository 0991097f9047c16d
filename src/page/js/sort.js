// @ts-check
// The table's sort: which columns sort and which way first, the choice as
// it is kept in local storage, the key of a row in each column, and the
// order of rows for a choice. Pure: rows and figures in, an order out.

import { str } from './replies.js';
import { cpuValue, memValue } from './usage.js';
import { statusSortGroup } from './status.js';

/** @import { Container } from './replies.js' */
/** @import { Samples } from './usage.js' */

/** @typedef {'name'|'image'|'state'|'restarts'|'cpu'|'mem'} SortColumn */
/** @typedef {'asc'|'desc'} SortDir */
/** @typedef {{column: SortColumn, dir: SortDir}} SortChoice */

/**
 * What the sort reads of one row. `cpu` and `mem` are the figures it sorts
 * on (see sortUsageKey), null when the row has none; `restarts` the
 * restart count, null until the rows' facts came.
 * @typedef {{name: string, image: string, state: string, status: string, restarts: number|null, cpu: number|null, mem: number|null}} SortFacts
 */

/**
 * A row's key in one column: the primary part decides, the secondary part
 * breaks its ties. A null primary (no figure) sorts last both ways.
 * @typedef {{primary: string|number|null, secondary: string}} SortKey
 */

// The direction of a column's first click: names, images and states from
// the top of the alphabet (and the states that need attention first),
// restarts, CPU and memory from the largest, which is what a user looks for.
/** @type {Readonly<Record<SortColumn, SortDir>>} */
export const SORT_FIRST_DIR = { name: 'asc', image: 'asc', state: 'asc', restarts: 'desc', cpu: 'desc', mem: 'desc' };

// The columns in the headers' order, the keys of the table above.
/** @type {readonly SortColumn[]} */
export const SORT_COLUMNS = /** @type {SortColumn[]} */ (Object.keys(SORT_FIRST_DIR));

// The figures of CPU and memory sort on the mean of this many of the last
// samples, so that a live refresh does not reorder the rows on every one.
export const SORT_SAMPLES = 5;

/**
 * @param {string} column
 * @returns {column is SortColumn}
 */
function sortIsColumn(column) {
  return SORT_COLUMNS.some((c) => c === column);
}

/**
 * The choice kept in local storage ("cpu:desc"), or null for the runtime's
 * own order: an empty, unknown or damaged text gives null.
 * @param {string|null} text
 * @returns {SortChoice|null}
 */
export function sortParse(text) {
  const m = /^([a-z]+):(asc|desc)$/.exec(text || '');
  const column = m ? m[1] : '';
  if (!m || !sortIsColumn(column)) return null;
  return { column, dir: m[2] === 'asc' ? 'asc' : 'desc' };
}

/**
 * The text that sortParse reads back; '' for the runtime's own order.
 * @param {SortChoice|null} choice
 */
export function sortText(choice) {
  return choice ? choice.column + ':' + choice.dir : '';
}

/**
 * The choice after a click on a column's header: that column its first way,
 * then the other way, then the runtime's own order again.
 * @param {SortChoice|null} choice the choice before the click
 * @param {SortColumn} column the header clicked
 * @returns {SortChoice|null}
 */
export function sortNext(choice, column) {
  const first = SORT_FIRST_DIR[column];
  if (!choice || choice.column !== column) return { column, dir: first };
  if (choice.dir === first) return { column, dir: first === 'asc' ? 'desc' : 'asc' };
  return null;
}

/**
 * The aria-sort value of a column's header under a choice.
 * @param {SortChoice|null} choice
 * @param {SortColumn} column
 * @returns {'ascending'|'descending'|null} null: the header carries none
 */
export function sortAria(choice, column) {
  if (!choice || choice.column !== column) return null;
  return choice.dir === 'asc' ? 'ascending' : 'descending';
}

/**
 * The figure CPU or memory sorts on: the mean of the last SORT_SAMPLES
 * samples of the usage history, or the current figure while there is no
 * history yet.
 * @param {readonly number[]} samples the history, oldest first
 * @param {number|null} current the figure of the last list, if any
 * @returns {number|null}
 */
export function sortUsageKey(samples, current) {
  const n = Math.min(samples.length, SORT_SAMPLES);
  if (n === 0) return current;
  let sum = 0;
  for (let i = samples.length - n; i < samples.length; i++) sum += samples[i];
  return sum / n;
}

/**
 * What the sort reads of a container and its usage history.
 * @param {Container} c
 * @param {Samples} history its samples, oldest first
 * @param {number|null} [restarts] its restart count, null until known
 * @returns {SortFacts}
 */
export function sortFacts(c, history, restarts = null) {
  return {
    name: str(c.name),
    image: str(c.image),
    state: str(c.state),
    status: str(c.status),
    restarts,
    cpu: sortUsageKey(history.cpu, cpuValue(str(c.cpu))),
    mem: sortUsageKey(history.mem, memValue(str(c.mem))),
  };
}

// The primary part of a row's key in each column.
/** @type {Readonly<Record<SortColumn, (facts: SortFacts) => string|number|null>>} */
const SORT_PRIMARY = {
  name: (f) => sortTextKey(f.name),
  image: (f) => sortTextKey(f.image),
  state: (f) => statusSortGroup(f.state, f.status),
  restarts: (f) => f.restarts,
  cpu: (f) => f.cpu,
  mem: (f) => f.mem,
};

/**
 * A row's key in a column. States and restarts tie-break on the name
 * within their group; the other columns on nothing (the runtime's order
 * decides).
 * @param {SortColumn} column
 * @param {SortFacts} facts
 * @returns {SortKey}
 */
export function sortKey(column, facts) {
  return {
    primary: SORT_PRIMARY[column](facts),
    secondary: column === 'state' || column === 'restarts' ? sortTextKey(facts.name) : '',
  };
}

// Digits a number in a name is padded to (see sortTextKey).
const SORT_DIGITS = 12;

/**
 * The text a name or image sorts by: lower case, and every run of digits
 * padded to the same width, so that "web2" comes before "web10" with a
 * plain comparison of texts (a collator is ten times slower on a node of
 * thousands).
 * @param {string} text
 */
export function sortTextKey(text) {
  return text
    .toLowerCase()
    .replace(/[0-9]+/g, (d) => (d.length < SORT_DIGITS ? '0'.repeat(SORT_DIGITS - d.length) + d : d));
}
/**
 * @param {string|number} a
 * @param {string|number} b
 */
function sortCompareValues(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * The items in the order of a choice. Rows whose key has no primary go
 * last both ways; rows that tie keep the runtime's order, so the order
 * does not change from one list to the next while their keys stay. The
 * items are not changed; with no choice the same order comes back.
 * @template T
 * @param {readonly T[]} items in the runtime's order
 * @param {SortChoice|null} choice
 * @param {(item: T, column: SortColumn) => SortKey} keyOf
 * @returns {T[]}
 */
export function sortOrder(items, choice, keyOf) {
  if (!choice) return items.slice();
  const column = choice.column;
  const sign = choice.dir === 'asc' ? 1 : -1;
  const keyed = items.map((item, at) => ({ item, at, key: keyOf(item, column) }));
  keyed.sort((x, y) => {
    const a = x.key.primary;
    const b = y.key.primary;
    if (a === null || b === null) {
      if (a !== b) return a === null ? 1 : -1;
    } else {
      const d = sortCompareValues(a, b) || sortCompareValues(x.key.secondary, y.key.secondary);
      if (d) return sign * d;
    }
    return x.at - y.at;
  });
  return keyed.map((k) => k.item);
}
