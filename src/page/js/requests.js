// @ts-check
// The page's requests to the program: its context from the page address
// and storage (host route, node, id, password), the addresses it builds,
// their headers, and GET and POST whose bodies are read as JSON.
import { stored } from './helpers.js';

/** @import { ListAnswer, LogsAnswer, ControlAnswer, EventsAnswer, InspectAnswer, RowsAnswer } from './replies.js' */

const P = new URLSearchParams(location.search);
/** @param {string} name */
function param(name) {
  return P.get(name) || '';
}
// The page's context, fixed at start.
export const ctx = (function () {
  const c = { hub: param('plugin'), node: param('node'), sid: param('id'), pwd: param('pwd') };
  if (!c.pwd && c.node) c.pwd = stored('kelm_pwd_' + c.node) || '';
  if (!c.pwd) c.pwd = stored('kelm_active_pwd') || '';
  // Read by every part, changed by none: it is what the address said.
  return c;
})();

// A browser refuses a header value outside ISO-8859-1, and with it the whole
// request: such a password travels in the pwd parameter alone.
const PWD_IN_HEADER = ctx.pwd !== '' && !/[\u0100-\uffff]/.test(ctx.pwd);
const base = ctx.hub ? '/plugins?plugin=' + ctx.hub : '/hullmon';
// An address is written into access logs and history: on hullmon's own
// route the password goes in the X-Kelm-Password header alone, and in the
// address only when the header cannot carry it. A header carries text
// beyond ASCII as ISO-8859-1 at best, never as the node's UTF-8, so only an
// ASCII password is carried faithfully. The host's route may forward the
// query alone, so there it goes in both.
const PWD_IN_ADDRESS = ctx.pwd !== '' && (ctx.hub !== '' || !/^[\x20-\x7e]*$/.test(ctx.pwd));
const enc = encodeURIComponent;
/**
 * One more parameter of a query, its value encoded.
 * @param {string} name
 * @param {string} value
 */
function addParam(name, value) {
  return '&' + name + '=' + enc(value);
}
/** @param {string} u */
function withCtx(u) {
  if (ctx.node) u += addParam('node', ctx.node);
  if (ctx.sid) u += addParam('id', ctx.sid);
  if (PWD_IN_ADDRESS) u += addParam('pwd', ctx.pwd);
  return u;
}
/**
 * @param {string} action one of the program's action names, which need no encoding
 * @param {string} [extra]
 */
function url(action, extra) {
  return withCtx(base + '?action=' + action + (extra || ''));
}
// Error replies carry JSON bodies too, so the body is parsed whatever the
// status: a request answers the reply it asked for or a refusal (Answer in
// replies.js), or null for a body of "null".
/**
 * A GET, or with a body a POST of that form.
 * @param {string} u
 * @param {string} [body]
 * @returns {Promise<any>}
 */
function ask(u, body) {
  /** @type {Record<string, string>} */
  const headers = {};
  if (PWD_IN_HEADER) headers['X-Kelm-Password'] = ctx.pwd;
  if (body === undefined) return fetch(u, { headers }).then((r) => r.json());
  headers['Content-Type'] = 'application/x-www-form-urlencoded';
  return fetch(u, { method: 'POST', headers, body }).then((r) => r.json());
}

/**
 * The list; with usage false the listing alone, without CPU and memory.
 * @param {boolean} usage
 * @returns {Promise<ListAnswer | null>}
 */
export function listRequest(usage) {
  return ask(url('list', usage ? '' : '&usage=0'));
}
/**
 * A window of logs: from `since` and up to `until` (Unix seconds, 0 for
 * none), with the engine's timestamps or not.
 * @typedef {{since: number, until: number, timestamps: boolean}} LogWindow
 */
/**
 * The logs of one container, by its full id: its last 100 lines, of the
 * window when one is given.
 * @param {string} cid
 * @param {LogWindow} [window]
 * @returns {Promise<LogsAnswer | null>}
 */
export function logsRequest(cid, window) {
  let extra = addParam('cid', cid);
  if (window && window.since) extra += '&since=' + window.since;
  if (window && window.until) extra += '&until=' + window.until;
  if (window && window.timestamps) extra += '&timestamps=1';
  return ask(url('logs', extra));
}
/**
 * What happened over the last `since` seconds: to every container, or to
 * the one of that full id.
 * @param {number} since
 * @param {string} [cid]
 * @returns {Promise<EventsAnswer | null>}
 */
export function eventsRequest(since, cid) {
  return ask(url('events', '&since=' + since + (cid ? addParam('cid', cid) : '')));
}
/**
 * The details of one container, by its full id: the page's own action.
 * @param {string} cid
 * @returns {Promise<InspectAnswer | null>}
 */
export function inspectRequest(cid) {
  return ask(url('inspect', addParam('cid', cid)));
}
/**
 * What the list cannot tell of many containers (their ids, at most 256, as
 * rowBatches cuts them): the page's own action, one engine command.
 * @param {readonly string[]} cids
 * @returns {Promise<RowsAnswer | null>}
 */
export function rowsRequest(cids) {
  return ask(url('rows', '&cids=' + cids.map(enc).join(',')));
}
/**
 * One operation on one container, by its full id. The operation and the
 * id go in the address, where the servers' access logs and the program
 * read them, and in the body as well, for a host route that forwards the
 * body of a POST.
 * @param {string} op
 * @param {string} cid
 * @returns {Promise<ControlAnswer | null>}
 */
export function controlRequest(op, cid) {
  const form = 'op=' + enc(op) + addParam('cid', cid);
  return ask(url('control', '&' + form), form);
}
