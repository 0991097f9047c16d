// @ts-check
// The list: asking for it (the listing alone first where that is quicker,
// then the full list), showing a reply in the tiles, the badge, the note
// and the table, the live view that asks again on a timer, and the
// operations of a row's buttons, after which the list is asked again.
import { str, listingOk } from './replies.js';
import { carryUsage } from './usage.js';
import { listFresh, storedMs, splitRefresh } from './order.js';
import { repeater } from './schedule.js';
import { stored, store, $, txt, badge, note, failText, showToggle, visible, PAGE_TIMERS } from './helpers.js';
import { listRequest, controlRequest, ctx } from './requests.js';
import { statusOps } from './status.js';
import { groupCount } from './groups.js';
import { factsAsk } from './row_facts.js';
import { tableTake, tableAttention } from './table.js';
import { containersTake, containersAll } from './containers.js';

/** @import { ListAnswer, Container, Summary } from './replies.js' */
/** @import { ListOrder } from './order.js' */
/** @import { KeptUsage } from './usage.js' */

// The listing gets a head start of LIST_HEAD_START ms (see refresh).
const LIST_HEAD_START = 120;
const LIST_MS_KEY = 'hullmon_list_ms_' + ctx.node;
const LIVE_STORE_KEY = 'hullmon_live';
// The live view asks for the full list again LIVE_EVERY ms after the
// previous one ended, LIVE_RETRY ms after a failed one.
const LIVE_EVERY = 5000;
const LIVE_RETRY = 30000;

const list = {
  /** @type {ListAnswer} the last list reply, kept whole as received */
  data: { containers: [] },
  // The number of the last refresh, and of the newest one shown.
  sent: 0,
  /** @type {ListOrder} */
  order: { shown: 0, full: false },
  // The time of this node's last full list, in ms; -1 when not known.
  took: storedMs(stored(LIST_MS_KEY)),
  /** @type {Map<string, KeptUsage>} */
  kept: new Map(),
  // A refused operation's message, and the refresh whose replies keep it
  // in the note: on podman that list answers before anyone could read it.
  refused: { text: '', at: 0 },
  // The refresh that last asked for the rows' facts.
  factsAsked: 0,
};
const live = { on: false, failed: false };

// Live view: asks again on a timer that starts when the previous list
// ended, so a slow engine is never asked twice at once, and rests while
// the page is hidden. Every list's end and every change of those
// conditions plans again.
export const liveTimer = repeater(PAGE_TIMERS, {
  every: LIVE_EVERY,
  retry: LIVE_RETRY,
  may() {
    return live.on && visible();
  },
  ask() {
    liveList();
  },
});

/** @param {number} ms */
function tookFull(ms) {
  list.took = ms;
  store(LIST_MS_KEY, String(Math.round(ms)));
}

function containers() {
  return Array.isArray(list.data.containers) ? list.data.containers : [];
}

/**
 * @param {ListAnswer} j
 * @param {boolean} full
 * @param {number} my
 */
function showList(j, full, my) {
  list.data = j;
  const ok = listingOk(j);
  if (ok) list.kept = carryUsage(list.kept, containers(), full);
  /** @type {Partial<Summary>} */
  const s = j.summary || {};
  txt('k-total', s.total);
  txt('k-run', s.running);
  txt('k-exit', s.exited);
  txt('k-pause', s.paused);
  const rt = j.runtime || { available: false, label: '' };
  $('k-rt').textContent = rt.available ? str(rt.label) || 'yes' : 'none';
  if (!rt.available) {
    badge('no runtime', false);
    note(str(j.message) || 'neither docker nor podman found on this node');
  } else if (j.daemon_available === false) {
    badge('daemon down', false);
    note(str(j.error) || 'runtime daemon is not reachable');
  } else {
    badge(str(rt.label) || 'ready', true);
    note(list.refused.at === my ? list.refused.text : (s.total ?? 0) + ' container(s) on this node');
  }
  containersTake(containers());
  tableTake(containersAll(), ok, full);
  listShowAttention();
}

// Attention is counted by the page, from the rows of a list reply and the
// facts that came for them; a reply without counts (a refusal) counts
// nothing.
export function listShowAttention() {
  const n = list.data.summary ? tableAttention() : 0;
  txt('k-attn', list.data.summary ? n : null);
  $('k-attn').classList.toggle('bad', n > 0);
}

/**
 * After a list reply that the table took, the rows' facts where they are
 * due (row_facts.js): the first rows are drawn before they are asked for.
 * @param {ListAnswer | null} j
 * @param {boolean} manual a refresh the user asked for (the first included)
 */
function askFacts(j, manual) {
  if (!j || !listingOk(j)) return;
  factsAsk(
    containers().map((c) => str(c.id)),
    manual,
  );
}

// Asks for one list. With usage false the program runs the listing alone
// (fast on every engine), and the rows show without CPU and memory figures.
// Both lists of one refresh share its number (listFresh says which reply
// shows). The replies of full lists feed the usage history.
/**
 * @param {boolean} usage
 * @param {number} my
 * @param {boolean} manual the user's refresh (the first included), not Live's
 * @param {() => void} [then]
 */
function askList(usage, my, manual, then) {
  const sent = PAGE_TIMERS.now();
  liveTimer.started();
  /** @param {boolean} failed */
  function ended(failed) {
    const at = liveTimer.ended(usage ? failed : undefined);
    if (usage && !failed) tookFull(at - sent);
    if (then) then();
    liveTimer.plan();
  }
  listRequest(usage).then(
    (j) => {
      ended(!listingOk(j));
      if (!listFresh(list.order, my, usage)) return;
      showList(j || {}, usage, my);
      // One ask per refresh: after its first list shown.
      if (list.factsAsked !== my) {
        list.factsAsked = my;
        askFacts(j, manual);
      }
    },
    (e) => {
      ended(true);
      if (!listFresh(list.order, my, usage)) return;
      badge('error', false);
      note(failText(e));
    },
  );
}

// The user's refresh (and the first one): the listing alone and the full
// list are asked nearly together, so the rows come as soon as the listing is
// done and CPU and memory follow when the slower usage command is. The
// listing gets a head start of LIST_HEAD_START ms (or until its reply, if
// that is sooner): on a node of two cores its runtime client then starts
// before the usage command's two, and Docker Engine's rows came sooner with
// the figures no later: the usage command takes about 2 s there anyway
// (docs/PERFORMANCE.md). Where this node's last full list was quick, a
// refresh asks for the full list alone (splitRefresh). That time is kept in
// local storage for each node, so a later visit to the page starts the same
// way.
export function refresh() {
  const my = ++list.sent;
  let asked = false;
  let timer = 0;
  if (!splitRefresh(list.took)) {
    askList(true, my, true);
    return;
  }
  function full() {
    if (asked) return;
    asked = true;
    clearTimeout(timer);
    askList(true, my, true);
  }
  timer = setTimeout(full, LIST_HEAD_START);
  askList(false, my, true, full);
}
// What else follows the live view: an open details card, which comes
// after the list; start-up hands it over (listFollowLive).
const liveFollowers = {
  /** @type {() => void} */
  live() {},
};
/**
 * What follows every live list, handed over once at start-up.
 * @param {() => void} follower
 */
export function listFollowLive(follower) {
  liveFollowers.live = follower;
}
function liveList() {
  askList(true, ++list.sent, false, () => {
    liveFollowers.live();
  });
}

/** @param {boolean} on */
function setLive(on) {
  live.on = on;
  showToggle('liveBtn', 'Live', on);
}

// The live view as the last visit left it.
export function liveStart() {
  setLive(stored(LIVE_STORE_KEY) === '1');
}

// The Live button: the live view on or off, kept for the next visit.
export function liveToggle() {
  setLive(!live.on);
  store(LIVE_STORE_KEY, live.on ? '1' : '0');
  liveTimer.plan();
}

/**
 * Whether an operation may go: stop and restart ask first.
 * @param {string} op
 * @param {string} label
 */
function confirmed(op, label) {
  return op === 'start' || window.confirm(label + '?');
}

/**
 * An operation answered: its refusal in the note, kept there through the
 * replies of the refresh that follows (number list.sent+1), or, with none,
 * "<label> ok"; then that refresh.
 * @param {string} label
 * @param {string} refusal
 */
function acted(label, refusal) {
  if (refusal) {
    list.refused = { text: refusal, at: list.sent + 1 };
    note(refusal);
  } else note(label + ' ok');
  refresh();
}

/** @param {Container} c */
const nameOf = (c) => str(c.name) || str(c.id);

/**
 * A row's operation: stop and restart ask first; the list follows.
 * @param {Container} c
 * @param {string} op
 */
export function act(c, op) {
  const label = op + ' ' + nameOf(c);
  if (!confirmed(op, label)) return;
  controlRequest(op, str(c.id)).then(
    (j) => {
      j = j || {};
      const out = str(j.output);
      acted(label, j.ok === true ? '' : (str(j.error) || 'failed') + (out ? ': ' + out : ''));
    },
    (e) => {
      note(failText(e));
    },
  );
}

/**
 * An operation on every member of a compose project that its state
 * allows: stop and restart ask once, for them all; the list follows when
 * the last one answered, the note saying which were refused.
 * @param {string} project
 * @param {Container[]} members
 * @param {string} op
 */
export function actGroup(project, members, op) {
  const targets = members.filter((c) => statusOps(str(c.state)).includes(op));
  if (!targets.length) return;
  const label = op + ' ' + project + ' (' + groupCount(targets.length) + ')';
  if (!confirmed(op, label)) return;
  Promise.all(
    targets.map((c) =>
      controlRequest(op, str(c.id)).then(
        (j) => (j && j.ok === true ? '' : nameOf(c) + ': ' + (str(j && j.error) || 'failed')),
        (e) => nameOf(c) + ': ' + failText(e),
      ),
    ),
  ).then((refusals) => acted(label, refusals.filter(Boolean).join('; ')));
}

/** The runtime's path in the last list, empty without one. */
export function listRuntimeBin() {
  return str(list.data.runtime && list.data.runtime.bin);
}
