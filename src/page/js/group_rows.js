// @ts-check
// Compose projects in the table: whether the table groups them (the
// toolbar's Groups button, kept for the next visit), which projects are
// folded, and each project's header row: its fold button (the project's
// name, its state said to assistive technology), how many containers it
// holds and how many need attention, and its logs and operations, for
// every member at once. What those buttons do is handed over at start-up
// (groupActions). This part alone holds the grouping and the folds; the
// table asks it for a header and draws.
import { groupItems, groupLabel, groupOps, groupCount, groupNeeds } from './groups.js';
import { el, stored, store, showToggle, actButton, OP_CLASS } from './helpers.js';

/** @import { Container } from './replies.js' */

/**
 * A project's header row and the parts of it a redraw changes.
 * @typedef {Object} GroupHead
 * @property {HTMLElement} tr
 * @property {HTMLButtonElement} fold
 * @property {HTMLElement} count
 * @property {HTMLElement} attn
 * @property {HTMLElement} acts
 * @property {string} ops the operations its buttons offer, as drawn
 * @property {Container[]} members every member, in the table's order
 */

// Grouping by compose project is kept for the next visit.
const GROUPS_STORE_KEY = 'hullmon_groups';

const groups = {
  on: true,
  /** @type {Set<string>} the projects folded */
  folded: new Set(),
  /** @type {Map<string, GroupHead>} each project's header row, built once */
  heads: new Map(),
};

// What a header's buttons do, and how the table is drawn again; start-up
// hands them over.
const groupDo = {
  /** @type {(project: string, members: Container[]) => void} */
  logs() {},
  /** @type {(project: string, members: Container[], op: string) => void} */
  op() {},
  /** @type {() => void} */
  redraw() {},
};

/**
 * What a header's buttons do, and how the table is drawn again, handed
 * over once at start-up.
 * @param {typeof groupDo} actions
 */
export function groupActions(actions) {
  Object.assign(groupDo, actions);
}

/** Whether the table groups compose projects. */
export function groupsOn() {
  return groups.on;
}

/** @param {boolean} on */
function setGroups(on) {
  groups.on = on;
  showToggle('groupBtn', 'Groups', on);
}

// Grouping as the last visit left it (on at first).
export function groupsStart() {
  setGroups(stored(GROUPS_STORE_KEY) !== '0');
}

// The toolbar's Groups button: grouping on or off, kept for the next visit.
export function groupsToggle() {
  setGroups(!groups.on);
  store(GROUPS_STORE_KEY, groups.on ? '1' : '0');
  groupDo.redraw();
}

/**
 * A project's header row, built on its first drawing.
 * @param {string} project
 * @returns {GroupHead}
 */
function groupHead(project) {
  const kept = groups.heads.get(project);
  if (kept) return kept;
  const tr = el('tr', 'group');
  tr.dataset.project = project;
  const fold = /** @type {HTMLButtonElement} */ (el('button', 'ghost sm fold', project));
  fold.type = 'button';
  fold.addEventListener('click', () => {
    const folded = groups.folded;
    if (folded.has(project)) folded.delete(project);
    else folded.add(project);
    groupDo.redraw();
  });
  // One cell under each column: the narrow layout hides the columns of
  // the id, image, CPU and memory, and must keep the name, the count and
  // the buttons, as it does in a container's row.
  const cells = ['td', 'th', 'td', 'td', 'td', 'td', 'td'].map((tag) => el(tag));
  tr.append(...cells);
  cells[1].setAttribute('scope', 'rowgroup');
  cells[1].append(fold);
  const count = el('span', 'sub');
  const attn = el('span', 'mark code failed');
  cells[3].append(count, ' ', attn);
  const acts = el('div', 'acts');
  cells[6].append(acts);
  /** @type {GroupHead} */
  const head = { tr, fold, count, attn, acts, ops: '', members: [] };
  groups.heads.set(project, head);
  return head;
}

/**
 * A header's buttons: logs, then what the members' states allow; built
 * again only when that changes, so a focused button keeps its focus.
 * @param {GroupHead} head
 * @param {string} project
 * @param {string[]} ops
 */
function groupButtons(head, project, ops) {
  if (head.ops === ops.join(' ')) return;
  head.ops = ops.join(' ');
  head.acts.replaceChildren(
    actButton('logs', 'sm ghost', project, () => groupDo.logs(project, head.members)),
    ...ops.map((op) => actButton(op, OP_CLASS[op], project, () => groupDo.op(project, head.members, op))),
  );
}

/**
 * A project's header row, brought up to its members: every one of them,
 * in the table's order, with their normalised states; `count` and
 * `attention` over all of them.
 * @param {string} project
 * @param {number} count
 * @param {number} attention
 * @param {Container[]} members
 * @param {string[]} states
 * @returns {HTMLElement}
 */
export function groupHeadRow(project, count, attention, members, states) {
  const head = groupHead(project);
  head.members = members;
  const folded = groups.folded.has(project);
  head.fold.setAttribute('aria-expanded', folded ? 'false' : 'true');
  head.fold.setAttribute('aria-label', groupLabel(project, count, attention, folded));
  head.fold.textContent = (folded ? '\u25b8 ' : '\u25be ') + project;
  head.count.textContent = groupCount(count);
  head.attn.textContent = attention ? groupNeeds(attention) : '';
  groupButtons(head, project, groupOps(states));
  return head.tr;
}

/**
 * Draws rows with their projects: each project's header where its first
 * shown member stands, counting every member; its shown members under it
 * unless folded. Rows outside any project are drawn as they are.
 * @template {{c: Container, st: string, project: string, attn: boolean}} R
 * @param {readonly R[]} rows in the table's order
 * @param {(r: R) => boolean} passes whether a row passes the search and filter
 * @param {(r: R, project: string) => void} show draws a row, in its project or none
 * @param {(tr: HTMLElement) => void} head draws a header row
 * @returns {number} how many rows that pass are folded away
 */
export function groupDraw(rows, passes, show, head) {
  let folded = 0;
  /** @type {Map<string, R[]>} */
  const all = new Map();
  for (const r of rows) if (r.project) all.set(r.project, [...(all.get(r.project) || []), r]);
  for (const item of groupItems(
    rows,
    (r) => r.project,
    passes,
    (r) => r.attn,
  )) {
    if (!('count' in item)) {
      show(item.rows[0], '');
      continue;
    }
    const members = all.get(item.project) || [];
    head(
      groupHeadRow(
        item.project,
        item.count,
        item.attention,
        members.map((r) => r.c),
        members.map((r) => r.st),
      ),
    );
    if (groups.folded.has(item.project)) folded += item.rows.length;
    else for (const r of item.rows) show(r, item.project);
  }
  return folded;
}
