// @ts-check
// Start-up: the theme, the controls wired to what they do, the live and
// follow timers woken when the page shows again, and the first list.
import { stored, storageReadable, theme, $ } from './helpers.js';
import { redraw, watchTableEnd, tableFactsCame } from './table.js';
import { tableRowActions } from './row_buttons.js';
import { groupActions, groupsStart, groupsToggle } from './group_rows.js';
import { factsOnCome } from './row_facts.js';
import { headersStart } from './headers.js';
import {
  liveTimer,
  refresh,
  liveStart,
  liveToggle,
  act,
  actGroup,
  listFollowLive,
  listRuntimeBin,
  listShowAttention,
} from './list.js';
import { containerOf } from './containers.js';
import { logWatchBlocks, logToggleWrap, logWrapStart } from './log_view.js';
import { logSearchNow, logStepMatch, logSetOnly, logToggleOnly } from './log_find.js';
import {
  followTimer,
  setFollow,
  openLogs,
  openGroupLogs,
  closeLogs,
  logsReload,
  logsToggleFollow,
  logsDownload,
  logsToggleTimes,
  logsTimesStart,
  logsSetSince,
} from './logs.js';
import { eventsDraw, eventsFetch, eventsOpen, eventsClose, eventsSetSince, eventsStart } from './events_card.js';
import { openDetails, closeDetails, detailsReload, detailsKey, detailLive } from './detail_card.js';
import { detailEventsShow } from './detail_events.js';

// A browser that refuses storage keeps the theme the early theme script chose.
if (storageReadable()) theme(stored('kelm_theme') || 'dark');

/** @import { Container } from './replies.js' */

/**
 * The details card with its timeline, from a row or from the Events card.
 * @param {Container} c
 */
function openDetailsAndTimeline(c) {
  openDetails(c);
  detailEventsShow(c);
}
tableRowActions({ op: act, logs: openLogs, details: openDetailsAndTimeline });
groupActions({ logs: openGroupLogs, op: actGroup, redraw });
// The rows' facts came: notes, groups and the attention tile again.
factsOnCome(() => {
  tableFactsCame();
  listShowAttention();
});
groupsStart();
listFollowLive(detailLive);
watchTableEnd();
headersStart();
// Each control's handlers, by event: one table rather than a line each,
// which the page's size budget notices.
/** @type {Record<string, [string, (e: Event) => void][]>} */
const handlers = {
  click: [
    ['themeBtn', () => theme(document.documentElement.getAttribute('data-theme') === 'light' ? 'dark' : 'light')],
    ['refreshBtn', refresh],
    ['reloadBtn', refresh],
    ['logClose', closeLogs],
    ['detailClose', closeDetails],
    ['detailReload', detailsReload],
    ['logReload', logsReload],
    ['logFollow', logsToggleFollow],
    ['logOnly', logToggleOnly],
    ['logWrap', logToggleWrap],
    ['logDownload', logsDownload],
    ['logTimes', logsToggleTimes],
    ['eventsBtn', eventsOpen],
    ['eventsReload', eventsFetch],
    ['eventsClose', eventsClose],
    ['liveBtn', liveToggle],
    ['groupBtn', groupsToggle],
  ],
  input: [
    [
      'q',
      () => {
        redraw();
        eventsDraw();
      },
    ],
    ['logSearch', logSearchNow],
  ],
  keydown: [
    [
      'q',
      (e) => {
        if (/** @type {KeyboardEvent} */ (e).key === 'Enter') refresh();
      },
    ],
    ['detailCard', (e) => detailsKey(/** @type {KeyboardEvent} */ (e))],
    [
      'logSearch',
      (e) => {
        const k = /** @type {KeyboardEvent} */ (e);
        if (k.key !== 'Enter') return;
        k.preventDefault();
        logStepMatch(k.shiftKey ? -1 : 1);
      },
    ],
  ],
  change: [
    ['state', redraw],
    ['logSince', (e) => logsSetSince(/** @type {HTMLSelectElement} */ (e.target).value)],
    ['eventsSince', (e) => eventsSetSince(/** @type {HTMLSelectElement} */ (e.target).value)],
  ],
};
for (const [type, list] of Object.entries(handlers)) {
  for (const [id, handler] of list) $(id).addEventListener(type, handler);
}
// An entry of the node's timeline opens that container's details.
eventsStart((id) => {
  const c = containerOf(id);
  if (c) openDetailsAndTimeline(c);
}, listRuntimeBin);
// Hidden, the page asks nothing; shown again, it catches up at once when
// its pause was longer than the usual wait.
document.addEventListener('visibilitychange', () => {
  liveTimer.plan();
  followTimer.plan();
});

liveStart();
setFollow(false);
logSetOnly(false);
logWrapStart();
logsTimesStart();
logWatchBlocks();
refresh();
