// @ts-check
// The containers table: one row per container kept across lists and drawn
// in steps as the user scrolls, in the runtime's order or sorted, the
// search and state filter (or the containers that need attention), the
// usage figures, and the usage history they draw from.
// This part alone changes the table's state; the others ask through its
// functions (tableTake, tableSortBy) and ask for a drawing
// through redraw.
import { str } from './replies.js';
import { samplesOf, remember } from './usage.js';
import { statusNeedsAttention } from './status.js';
import { sortOrder, sortKey, sortFacts } from './sort.js';
import { $ } from './helpers.js';
import { rowFacts } from './row_facts.js';
import { drawRow, lowState } from './row_draw.js';
import { groupsOn, groupDraw } from './group_rows.js';

/** @import { Container } from './replies.js' */
/** @import { Samples } from './usage.js' */
/** @import { Row } from './row_draw.js' */
/** @import { SortChoice } from './sort.js' */

// The table keeps one row per container across lists, keyed by id, and a
// new list changes only the cells that changed. So filling in CPU and memory,
// or a live refresh, leaves the rows, their focus and the scroll where they
// are. A node may hold thousands of containers: the table draws the first
// DRAW_STEP rows that pass the filter and more as the user scrolls to its
// end, and a row is built only when first drawn, so a list reply and every
// keystroke in the search box cost the rows in view, not the node's.
const DRAW_STEP = 200;
const table = {
  /** @type {Map<string, Row>} */
  rows: new Map(),
  drawLimit: DRAW_STEP,
  /** @type {string | null} */
  drawnFilter: null,
  /** @type {IntersectionObserver | null} sees the end of the table */
  seen: null,
  /** @type {Map<string, Samples>} the usage history, by container id */
  hist: new Map(),
  /** @type {SortChoice | null} the sort chosen; null: the runtime's order */
  sort: null,
  /** @type {Row[] | null} the rows in that order; null: to be sorted again */
  order: null,
  // How many containers need attention.
  attn: 0,
};

// What the rows' facts add to a row (rowFacts): its note, its project,
// its restarts, and the trouble its status text hides.
/**
 * @param {Row} r
 * @param {number} now
 */
function rowWhy(r, now) {
  Object.assign(r, rowFacts(str(r.c.id), statusNeedsAttention(str(r.c.state), r.status), now));
}

// Takes a list in: new containers get an entry, gone ones lose theirs, and
// each entry notes what its row must show.
/** @param {readonly Container[]} rows */
function sync(rows) {
  /** @type {Map<string, Row>} */
  const next = new Map();
  /** @type {Map<string, number>} */
  const count = new Map();
  let attn = 0;
  const now = Date.now();
  rows.forEach((c) => {
    if (!c) return;
    const id = str(c.id);
    // Ids are unique on a node; should one repeat, each row still gets its own.
    const n = count.get(id) || 0;
    count.set(id, n + 1);
    const key = n ? id + '#' + n : id;
    const h = samplesOf(table.hist, id);
    // A new entry: its other fields are set below, and what its drawing
    // keeps (drawnSig and the cells) when drawRow first builds its tr.
    const r = table.rows.get(key) || /** @type {Row} */ ({ c, tr: null });
    r.c = c;
    r.sig = [id, str(c.name), str(c.image), str(c.state), str(c.ports)].join('\n');
    r.status = str(c.status);
    rowWhy(r, now);
    if (r.attn) attn++;
    r.hay = [str(c.name), str(c.image), id, str(c.ports)].join(' ').toLowerCase();
    r.st = lowState(c);
    r.usage = [str(c.cpu), str(c.mem), h.cpu.length, h.cpu.at(-1), h.mem.length, h.mem.at(-1)].join('\n');
    next.set(key, r);
  });
  table.rows = next;
  table.attn = attn;
  table.order = null;
}

// The rows in the order chosen, sorted again only after a new list or a
// new choice. CPU and memory sort on their recent mean (sortFacts).
function orderedRows() {
  if (!table.order) {
    table.order = sortOrder(Array.from(table.rows.values()), table.sort, (r, column) =>
      sortKey(column, sortFacts(r.c, samplesOf(table.hist, str(r.c.id)), r.restarts)),
    );
  }
  return table.order;
}

/**
 * Takes a list reply's rows in, and draws them: a reply whose listing
 * worked (history true) also feeds the usage history, a full one (with
 * usage figures) adding a sample.
 * @param {readonly Container[]} rows
 * @param {boolean} history
 * @param {boolean} full
 */
export function tableTake(rows, history, full) {
  if (history) remember(table.hist, rows, full);
  sync(rows);
  redraw();
}

// The rows' facts came: the notes, projects, restarts and attention of
// every row again, and a drawing.
export function tableFactsCame() {
  const now = Date.now();
  let attn = 0;
  for (const r of table.rows.values()) {
    rowWhy(r, now);
    if (r.attn) attn++;
  }
  table.attn = attn;
  table.order = null;
  redraw();
}

/** How many containers of the last list taken need attention. */
export function tableAttention() {
  return table.attn;
}

/** @returns {SortChoice | null} the sort chosen; null: the runtime's order */
export function tableSortChoice() {
  return table.sort;
}

/**
 * Chooses the order of the rows; drawn at the next redraw.
 * @param {SortChoice | null} choice
 */
export function tableSortBy(choice) {
  table.sort = choice;
  table.order = null;
}

// Draws the table as its state and the search and state filter stand: the
// one way every part asks for a drawing.
export function redraw() {
  const tb = $('rows');
  const want = /** @type {HTMLSelectElement} */ ($('state')).value;
  const q = /** @type {HTMLInputElement} */ ($('q')).value.trim().toLowerCase();
  // A new filter starts again from its first rows; a new list keeps as many
  // drawn as before, so the scroll position stays.
  const filter = want + '\n' + q;
  if (filter !== table.drawnFilter) {
    table.drawnFilter = filter;
    table.drawLimit = DRAW_STEP;
  }
  /** @type {HTMLElement[]} */
  const shown = [];
  let matched = 0;
  const active = document.activeElement;
  /** @param {Row} r */
  const passes = (r) => !(want === 'attention' ? !r.attn : want && r.st !== want) && r.hay.includes(q);
  /**
   * @param {Row} r
   * @param {string} project the group it is drawn in, empty for none
   */
  const show = (r, project) => {
    matched++;
    if (shown.length >= table.drawLimit) return;
    const tr = drawRow(r, table.hist);
    const d = tr.dataset;
    if (project) d.project = project;
    else delete d.project;
    shown.push(tr);
  };
  const rows = orderedRows();
  if (!groupsOn()) {
    for (const r of rows) if (passes(r)) show(r, '');
  } else {
    // A folded project's members still count as found (show counts the
    // others while groupDraw runs, so it is added after).
    const folded = groupDraw(rows, passes, show, (tr) => {
      if (shown.length < table.drawLimit) shown.push(tr);
    });
    matched += folded;
  }
  // Rows that stay are left in place (a focused button keeps its focus);
  // the others leave and the new ones go where they belong.
  /** @type {Set<Node>} */
  const keep = new Set(shown);
  for (let n = tb.firstChild; n;) {
    const after = n.nextSibling;
    if (!keep.has(n)) n.remove();
    n = after;
  }
  let at = tb.firstChild;
  shown.forEach((tr) => {
    if (tr === at) at = at.nextSibling;
    else tb.insertBefore(tr, at);
  });
  // A row moved to its new place loses the focus of its button: it goes back.
  if (active instanceof HTMLElement && active !== document.activeElement && tb.contains(active))
    active.focus({ preventScroll: true });
  $('empty').classList.toggle('hide', matched > 0);
  const more = $('more');
  const over = matched > shown.length;
  more.classList.toggle('hide', !over);
  more.textContent = over ? 'Showing ' + shown.length + ' of ' + matched + ' containers; scroll for more.' : '';
  // Observing again reports at once whether the end of the table is still
  // in view, so a tall window fills up step by step.
  if (table.seen) {
    table.seen.unobserve(more);
    if (over) table.seen.observe(more);
  }
}

// Draws DRAW_STEP rows more whenever the end of the table comes near the
// view (where the browser can tell).
export function watchTableEnd() {
  table.seen = window.IntersectionObserver
    ? new IntersectionObserver(
        (es) => {
          if (!es.some((e) => e.isIntersecting)) return;
          table.drawLimit += DRAW_STEP;
          redraw();
        },
        { rootMargin: '0px 0px 400px 0px' },
      )
    : null;
}
