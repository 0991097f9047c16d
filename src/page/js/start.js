// @ts-check
// Start-up: the theme, the controls wired to what they do, the live and
// follow timers woken when the page shows again, and the first list.
import { stored, store, storageReadable, theme, $ } from './helpers.js';
import { rowActions, render, watchTableEnd } from './table.js';
import { headersStart } from './headers.js';
import { list, live, liveTimer, refresh, setLive, act } from './list.js';
import { str } from './replies.js';
import {
  logView,
  logWatchBlocks,
  logSearchNow,
  logStepMatch,
  logSetOnly,
  logSetWrap,
  logWrapStored,
  logStoreWrap,
  logDownloadNow,
} from './log_view.js';
import {
  logs,
  followTimer,
  fetchLogs,
  setFollow,
  openLogs,
  closeLogs,
  logsSetTimes,
  logsTimesStored,
  logsSetSince,
} from './logs.js';
import { eventsDraw, eventsFetch, eventsOpen, eventsClose, eventsSetSince, eventsStart } from './events_card.js';

// A browser that refuses storage keeps the theme the early theme script chose.
if (storageReadable()) theme(stored('kelm_theme') || 'dark');

rowActions.op = act;
rowActions.logs = openLogs;
watchTableEnd();
headersStart();
$('themeBtn').addEventListener('click', () => {
  theme(document.documentElement.getAttribute('data-theme') === 'light' ? 'dark' : 'light');
});
$('refreshBtn').addEventListener('click', refresh);
$('reloadBtn').addEventListener('click', refresh);
$('q').addEventListener('input', () => {
  render();
  eventsDraw();
});
$('q').addEventListener('keydown', (e) => {
  if (e.key === 'Enter') refresh();
});
$('state').addEventListener('change', render);
$('logClose').addEventListener('click', closeLogs);
$('logReload').addEventListener('click', () => {
  if (logs.cid) fetchLogs(logs.cid, 'reload');
});
$('logFollow').addEventListener('click', () => {
  setFollow(!logs.follow);
});
$('logSearch').addEventListener('input', logSearchNow);
$('logSearch').addEventListener('keydown', (e) => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  logStepMatch(e.shiftKey ? -1 : 1);
});
$('logOnly').addEventListener('click', () => {
  logSetOnly(!logView.only);
});
$('logWrap').addEventListener('click', () => {
  logSetWrap(!logView.wrap);
  logStoreWrap(logView.wrap);
});
$('logDownload').addEventListener('click', () => {
  logDownloadNow(logs.name);
});
$('logTimes').addEventListener('click', () => {
  logsSetTimes(!logs.times);
});
$('logSince').addEventListener('change', (e) => {
  logsSetSince(/** @type {HTMLSelectElement} */ (e.target).value);
});
$('eventsBtn').addEventListener('click', () => eventsOpen($('eventsBtn')));
$('eventsSince').addEventListener('change', (e) => {
  eventsSetSince(/** @type {HTMLSelectElement} */ (e.target).value);
});
$('eventsReload').addEventListener('click', eventsFetch);
$('eventsClose').addEventListener('click', eventsClose);
eventsStart(
  (id) => {
    const c = (list.data.containers || []).find((r) => str(r.id).startsWith(id));
    if (c) openLogs(c);
  },
  () => str(list.data.runtime && list.data.runtime.bin),
);
$('liveBtn').addEventListener('click', () => {
  setLive(!live.on);
  store('hullmon_live', live.on ? '1' : '0');
  liveTimer.plan();
});
// Hidden, the page asks nothing; shown again, it catches up at once when
// its pause was longer than the usual wait.
document.addEventListener('visibilitychange', () => {
  liveTimer.plan();
  followTimer.plan();
});

setLive(stored('hullmon_live') === '1');
setFollow(false);
logSetOnly(false);
logSetWrap(logWrapStored());
logsSetTimes(logsTimesStored());
logWatchBlocks();
refresh();
