// @ts-check
// Compose projects as groups of rows: the project a container belongs to
// (from its labels, Docker Compose's or podman-compose's), the table's
// rows cut into group headers and the rows under them, and the lines of a
// project's containers merged by time, each with its container's name in
// a colour of its own. Pure: rows, labels and log texts in.

// The labels that name a container's compose project: Docker Compose's,
// then podman-compose's own (it sets both; older versions only its own).
/** @type {readonly string[]} */
export const GROUP_LABELS = ['com.docker.compose.project', 'io.podman.compose.project'];

/**
 * The compose project a container's labels name, or empty outside one.
 * @param {Readonly<Record<string, string>>} labels
 */
export function groupProject(labels) {
  for (const key of GROUP_LABELS) {
    const name = labels[key];
    if (name) return name;
  }
  return '';
}

/**
 * One line of the table: a container outside any project, or a project's
 * header with the members that pass the search and state filter. `count`
 * and `attention` cover every member, so a header tells the whole project
 * however the list is narrowed.
 * @template T
 * @typedef {{project: '', rows: T[]} | {project: string, rows: T[], count: number, attention: number}} GroupItem
 */

/**
 * The table's lines in the order of its rows: each project stands where
 * its first shown member would, its shown members under it in their own
 * order; a container outside any project is a line of its own, as are the
 * members of every project while grouping is off. A project none of whose
 * members passes the filter is left out.
 * @template T
 * @param {readonly T[]} rows in the order the sort gives
 * @param {(row: T) => string} projectOf the row's project, empty outside one
 * @param {(row: T) => boolean} shown whether the row passes the search and state filter
 * @param {(row: T) => boolean} needsAttention
 * @returns {GroupItem<T>[]}
 */
export function groupItems(rows, projectOf, shown, needsAttention) {
  /** @type {GroupItem<T>[]} */
  const items = [];
  /** @type {Map<string, {project: string, rows: T[], count: number, attention: number}>} */
  const groups = new Map();
  for (const row of rows) {
    const project = projectOf(row);
    const show = shown(row);
    if (!project) {
      if (show) items.push({ project: '', rows: [row] });
      continue;
    }
    let g = groups.get(project);
    if (!g) {
      g = { project, rows: [], count: 0, attention: 0 };
      groups.set(project, g);
    }
    g.count++;
    if (needsAttention(row)) g.attention++;
    // The project's first shown member places it.
    if (show && g.rows.push(row) === 1) items.push(g);
  }
  return items;
}

/**
 * How many lines of the table the items make: a header and its shown
 * members, but none of the members of a folded project.
 * @template T
 * @param {readonly GroupItem<T>[]} items
 * @param {ReadonlySet<string>} folded the projects folded
 */
export function groupLineCount(items, folded) {
  let n = 0;
  for (const item of items) {
    if (!item.project) n++;
    else n += 1 + (folded.has(item.project) ? 0 : item.rows.length);
  }
  return n;
}

/**
 * How many containers: "1 container", "3 containers".
 * @param {number} n
 */
export function groupCount(n) {
  return n + (n === 1 ? ' container' : ' containers');
}

/**
 * How many of them need attention: "1 needs attention", "2 need attention".
 * @param {number} n
 */
export function groupNeeds(n) {
  return n + (n === 1 ? ' needs' : ' need') + ' attention';
}

/**
 * The aria label of a project's header: "shop, 2 containers, 1 needs
 * attention, folded".
 * @param {string} project
 * @param {number} count
 * @param {number} attention
 * @param {boolean} folded
 */
export function groupLabel(project, count, attention, folded) {
  const parts = [project, groupCount(count)];
  if (attention > 0) parts.push(groupNeeds(attention));
  parts.push(folded ? 'folded' : 'unfolded');
  return parts.join(', ');
}

/**
 * The operations a project's header offers, from its members' states:
 * restart while one of them has a process, stop as well, start while one
 * of them has none.
 * @param {readonly string[]} states the members' normalised state words
 * @returns {string[]}
 */
export function groupOps(states) {
  const live = states.filter((s) => s === 'running' || s === 'restarting').length;
  /** @type {string[]} */
  const ops = [];
  if (live < states.length) ops.push('start');
  if (live > 0) ops.push('stop', 'restart');
  return ops;
}

// The colours of the names in a project's merged lines, as terminal
// escapes the log card draws: the six colours, then their bright ones.
/** @type {readonly number[]} */
const GROUP_COLOURS = [32, 34, 35, 36, 33, 31, 92, 94, 95, 96, 93, 91];

// The engine's time at the start of a line asked for with timestamps=1:
// RFC 3339 with up to nine fraction digits, then a space.
const GROUP_TIME_RE = /^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)(\.\d{1,9})?(Z|[+-]\d\d:\d\d) /;

/**
 * The moment a line's timestamp names, in nanoseconds within its second
 * kept apart so that lines a microsecond apart stay in order: [seconds
 * since the epoch, nanoseconds], or null for a line without one.
 * @param {string} line
 * @returns {[number, number] | null}
 */
export function groupLineTime(line) {
  const m = GROUP_TIME_RE.exec(line);
  if (!m) return null;
  const ms = Date.parse(m[1] + m[3]);
  if (!isFinite(ms)) return null;
  const ns = m[2] ? Number((m[2].slice(1) + '00000000').slice(0, 9)) : 0;
  return [ms / 1000, ns];
}

/**
 * A member's lines cut into runs: a line with a time starts a run, a line
 * without one goes with the run before it (or starts one at the earliest
 * moment, at the top of the text).
 * @param {string} text
 * @returns {{t: [number, number], lines: string[]}[]}
 */
function groupRuns(text) {
  /** @type {{t: [number, number], lines: string[]}[]} */
  const runs = [];
  const lines = text.split('\n');
  if (lines[lines.length - 1] === '') lines.pop();
  for (const line of lines) {
    const t = groupLineTime(line);
    if (!t && runs.length) runs[runs.length - 1].lines.push(line);
    else runs.push({ t: t || [-Infinity, 0], lines: [line] });
  }
  return runs;
}

/**
 * The lines of a project's containers in one text, oldest first: each
 * container's lines (asked for with timestamps=1) keep their own order
 * and are merged with the others' by their time, the earlier member
 * first where two tie. Each line starts with its container's name in its
 * colour (by the member's place in the project), then " | ", and then
 * the line with its time, or without it where the card shows none.
 * @param {readonly {name: string, text: string}[]} logs one per member, in the table's order
 * @param {boolean} times whether the lines keep the engine's time
 * @returns {string}
 */
export function groupMergeLogs(logs, times) {
  const members = logs.map((log, i) => {
    const colour = GROUP_COLOURS[i % GROUP_COLOURS.length];
    return { runs: groupRuns(log.text), prefix: '\x1b[0;' + colour + 'm' + log.name + '\x1b[0m | ', next: 0 };
  });
  /** @type {string[]} */
  const out = [];
  for (;;) {
    let pick = -1;
    members.forEach((m, i) => {
      if (m.next >= m.runs.length) return;
      if (pick < 0) {
        pick = i;
        return;
      }
      const a = m.runs[m.next].t;
      const b = members[pick].runs[members[pick].next].t;
      if (a[0] < b[0] || (a[0] === b[0] && a[1] < b[1])) pick = i;
    });
    if (pick < 0) break;
    const m = members[pick];
    for (const line of m.runs[m.next].lines) out.push(m.prefix + (times ? line : line.replace(GROUP_TIME_RE, '')));
    m.next++;
  }
  return out.join('\n');
}
