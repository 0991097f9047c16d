// @ts-check
// The log card: opening it for a container, its logs request and what the
// card shows of the reply (the lines from the reply's start, or merged onto
// those shown while followed), Follow (asking again on a timer while the
// card is open), Reload, and Close, which hands focus back to the row.
import { str } from './replies.js';
import { repeater } from './schedule.js';
import { DASH, DOTS, $, failText, showToggle, visible, stored, store, PAGE_TIMERS } from './helpers.js';
import { logsRequest } from './requests.js';
import { rowName } from './row_buttons.js';
import { logLinesOf } from './log_merge.js';
import { pageCard } from './card.js';
import { groupMergeLogs } from './groups.js';
import {
  logShowText,
  logShowStart,
  logShowFollow,
  logToBottom,
  logHeld,
  logCountText,
  logDownloadNow,
} from './log_view.js';

/** @import { LogsAnswer, Container } from './replies.js' */

// Follow asks for the logs again FOLLOW_EVERY ms after each reply.
const FOLLOW_EVERY = 2000;
const LOG_TIMES_KEY = 'hullmon_log_times';

const logs = {
  // The full id and the name of the container whose logs were opened last.
  cid: '',
  name: '',
  follow: false,
  // Why the last followed reply brought nothing, while the lines stay.
  trouble: '',
  // The window: the engine's timestamps or not; the last `since` seconds
  // (0: the last 100 lines); a fixed end in Unix seconds (0: none), with
  // the title that says which death it comes before.
  times: false,
  since: 0,
  until: 0,
  before: '',
  // The last reply's lines came from the recorder's record.
  recorded: false,
  /** @type {Container[]} a compose project's members, whose lines the card merges; empty for one container */
  group: [],
};

/** The window of the next logs request. */
const logWindow = () => ({
  since: logs.since ? Math.floor(Date.now() / 1000) - logs.since : 0,
  until: logs.until,
  timestamps: logs.times,
});

// Its open state, its opener and its newest reply; a logs reply is shown
// only while its container is still the one opened.
const logCard = pageCard('logCard', 'logTitle');

// Plans the next logs request of a followed card: 2 s after the last reply,
// one request at a time, only while the card is open and the page visible.
export const followTimer = repeater(PAGE_TIMERS, {
  every: FOLLOW_EVERY,
  retry: FOLLOW_EVERY,
  may() {
    return logs.follow && !!logs.cid && logCard.isOpen() && visible();
  },
  ask() {
    fetchLogs('follow');
  },
});

/**
 * The title names the container and how many lines the card holds, or
 * which death the lines come before; and why a followed reply brought
 * nothing.
 */
const showLogTitle = () => {
  const trouble = logs.trouble;
  $('logTitle').textContent = logs.before
    ? logs.before + (logs.recorded ? ' (from the record)' : '') + (trouble ? ' (' + trouble + ')' : '')
    : 'Logs ' + DASH + ' ' + logs.name + ' (' + logCountText() + (trouble ? '; ' + trouble : '') + ')';
};

/**
 * A reply's lines start the card again; while followed they are merged
 * onto the lines shown. A followed reply that fails leaves the lines
 * gathered so far in place, and the title says why nothing came.
 * @param {LogsAnswer | null} j
 * @param {boolean} followed
 */
const showLogReply = (j, followed) => {
  j = j || {};
  const held = logHeld() > 0;
  if (j.ok !== true) {
    const why = 'error: ' + (str(j.error) || 'unknown');
    if (followed && held) logs.trouble = why;
    else logShowText(why);
  } else {
    logs.trouble = '';
    logs.recorded = j.recorded === true;
    const lines = logLinesOf(str(j.text));
    if (followed && (held || lines.length)) {
      // Lines that come to a card that showed none came since it opened.
      if (!held) logShowText('');
      logShowFollow(lines);
    } else if (lines.length) logShowStart(lines);
    else logShowText('(empty)');
  }
  showLogTitle();
};

/**
 * The lines of every member of a project as one logs reply: each asked
 * with the engine's times, so that they merge by time, each line led by
 * its container's name (groupMergeLogs). Members whose request failed are
 * left out; when every one failed, the first failure is the reply.
 * @param {readonly Container[]} members
 * @returns {Promise<LogsAnswer | null>}
 */
const groupLogsRequest = (members) => {
  const w = { ...logWindow(), timestamps: true };
  return Promise.all(members.map((c) => logsRequest(str(c.id), w).catch(() => null))).then((replies) => {
    /** @type {{name: string, text: string}[]} */
    const got = [];
    replies.forEach((j, i) => {
      if (j && j.ok === true) got.push({ name: rowName(members[i]), text: str(j.text) });
    });
    if (!got.length) return replies.find((j) => j) || { ok: false, error: 'failed' };
    return { ok: true, text: groupMergeLogs(got, logs.times) };
  });
};

/**
 * Asks for the logs of the container opened: to open the card, to Reload
 * (a failed request then leaves the card as it was) or for Follow (the
 * reply is merged onto the lines shown). A declaration: followTimer, made
 * above, asks through it, and it plans followTimer.
 * @param {'open' | 'reload' | 'follow'} why
 */
function fetchLogs(why) {
  const cid = logs.cid;
  const my = logCard.ask();
  const keepOnFailure = why !== 'open';
  function current() {
    return cid === logs.cid && logCard.take(my);
  }
  function ended() {
    followTimer.ended();
    followTimer.plan();
  }
  followTimer.started();
  (logs.group.length ? groupLogsRequest(logs.group) : logsRequest(cid, logWindow())).then(
    (j) => {
      ended();
      if (!current()) return;
      showLogReply(j, why === 'follow');
      // Opened, the card grew from its loading line to its lines.
      if (why === 'open') $('logCard').scrollIntoView({ block: 'nearest' });
    },
    (e) => {
      ended();
      if (keepOnFailure || !current()) return;
      logShowText(failText(e));
    },
  );
}

/** @param {boolean} on */
export const setFollow = (on) => {
  logs.follow = on;
  showToggle('logFollow', 'Follow', on);
  // Following starts from the newest lines, as a terminal's tail does.
  if (on) logToBottom();
  followTimer.plan();
};

// Reload: the logs of the container shown, asked again.
export const logsReload = () => {
  if (logs.cid) fetchLogs('reload');
};

/**
 * The Timestamps toggle: kept under hullmon_log_times; a change asks for
 * the lines again, with or without the engine's times.
 * @param {boolean} on
 */
const logsSetTimes = (on) => {
  const was = logs.times;
  logs.times = on;
  showToggle('logTimes', 'Timestamps', on);
  store(LOG_TIMES_KEY, on ? '1' : '0');
  if (was !== on && logCard.isOpen()) logsReload();
};

/**
 * Opens the card on the lines of `cid` (a container, or a project's
 * members: `group`), up to `until` under the title `before` (0 and "":
 * the newest lines, under the container's name).
 * @param {string} cid
 * @param {string} name
 * @param {string} opener
 * @param {Container[]} [group]
 * @param {number} [until]
 * @param {string} [before]
 */
const logsCardOpen = (cid, name, opener, group = [], until = 0, before = '') => {
  logs.group = group;
  logs.until = until;
  logs.before = before;
  // Following belongs to one container: switching to another stops it.
  if (cid !== logs.cid) setFollow(false);
  logs.cid = cid;
  logs.name = name || cid;
  logs.trouble = '';
  logShowText('loading' + DOTS);
  showLogTitle();
  logCard.show(opener);
  fetchLogs('open');
};

/** @param {Container} c */
export const openLogs = (c) => {
  logsCardOpen(str(c.id), str(c.name), 'logs ' + rowName(c));
};

/**
 * The log card on the lines of every container of a compose project,
 * merged by time: from its header's logs button.
 * @param {string} project
 * @param {Container[]} members
 */
export const openGroupLogs = (project, members) => {
  const n = members.length;
  // The card's key: no container id has a colon.
  logsCardOpen(
    'project:' + project,
    project + ', ' + n + (n === 1 ? ' container' : ' containers'),
    'logs ' + project,
    members.slice(),
  );
};

/**
 * The log card on the lines of a container up to `until` (Unix seconds),
 * with timestamps, under `title`: the logs before a death.
 * @param {string} cid
 * @param {string} name
 * @param {number} until
 * @param {string} title
 * @param {string} opener the label of the button that opened it
 */
export const openLogsBefore = (cid, name, until, title, opener) => {
  logs.since = 0;
  /** @type {HTMLSelectElement} */ ($('logSince')).value = '0';
  logsSetTimes(true);
  logsCardOpen(cid, name, opener, [], until, title);
};

// Close: focus goes back to the button that opened the card.
export const closeLogs = () => {
  logCard.hide();
  setFollow(false);
};

// The Follow button.
export const logsToggleFollow = () => {
  setFollow(!logs.follow);
};

// Download: the lines the card holds, named after their container.
export const logsDownload = () => {
  logDownloadNow(logs.name);
};

/**
 * The window choice: the last 100 lines (0), or those of the last `value`
 * seconds; it leaves the logs before a death for the container's own.
 * @param {string} value
 */
export const logsSetSince = (value) => {
  logs.since = Number(value) || 0;
  logs.until = 0;
  logs.before = '';
  logsReload();
};

// The Timestamps button.
export const logsToggleTimes = () => {
  logsSetTimes(!logs.times);
};

// At start, Timestamps as the page was last used.
export const logsTimesStart = () => {
  logsSetTimes(stored(LOG_TIMES_KEY) === '1');
};
