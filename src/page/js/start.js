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
$('themeBtn').addEventListener('click', () => {
  theme(document.documentElement.getAttribute('data-theme') === 'light' ? 'dark' : 'light');
});
$('refreshBtn').addEventListener('click', refresh);
$('reloadBtn').addEventListener('click', refresh);
$('q').addEventListener('input', () => {
  redraw();
  eventsDraw();
});
$('q').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') refresh();
});
$('state').addEventListener('change', redraw);
$('logClose').addEventListener('click', closeLogs);
$('detailClose').addEventListener('click', closeDetails);
$('detailReload').addEventListener('click', detailsReload);
$('detailCard').addEventListener('keydown', detailsKey);
$('logReload').addEventListener('click', logsReload);
$('logFollow').addEventListener('click', logsToggleFollow);
$('logSearch').addEventListener('input', logSearchNow);
$('logSearch').addEventListener('keydown', (e) => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  logStepMatch(e.shiftKey ? -1 : 1);
});
$('logOnly').addEventListener('click', logToggleOnly);
$('logWrap').addEventListener('click', logToggleWrap);
$('logDownload').addEventListener('click', logsDownload);
$('logTimes').addEventListener('click', logsToggleTimes);
$('logSince').addEventListener('change', (e) => {
  logsSetSince(/** @type {HTMLSelectElement} */ (e.target).value);
});
$('eventsBtn').addEventListener('click', eventsOpen);
$('eventsSince').addEventListener('change', (e) => {
  eventsSetSince(/** @type {HTMLSelectElement} */ (e.target).value);
});
$('eventsReload').addEventListener('click', eventsFetch);
$('eventsClose').addEventListener('click', eventsClose);
// An entry of the node's timeline opens that container's details.
eventsStart((id) => {
  const c = containerOf(id);
  if (c) openDetailsAndTimeline(c);
}, listRuntimeBin);
$('liveBtn').addEventListener('click', liveToggle);
$('groupBtn').addEventListener('click', groupsToggle);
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
