// @ts-check
// Start-up: the theme, the controls wired to what they do, the live and
// follow timers woken when the page shows again, and the first list.
import { stored, store, storageReadable, theme, $ } from './helpers.js';
import { rowActions, render, watchTableEnd } from './table.js';
import { headersStart } from './headers.js';
import { live, liveTimer, refresh, setLive, act } from './list.js';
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
import { logs, followTimer, fetchLogs, setFollow, openLogs, closeLogs } from './logs.js';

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
$('q').addEventListener('input', render);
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
logWatchBlocks();
refresh();
