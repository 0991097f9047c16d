// @ts-check
// One row of the containers table: what it holds of its container (the
// texts it shows, what the search looks in, the note from the rows'
// facts), and its cells, built on its first drawing and then brought up
// to date cell by cell, so that a refresh keeps its buttons and focus.
import { str } from './replies.js';
import { samplesOf, percent, bytes } from './usage.js';
import { statusOps } from './status.js';
import { el } from './helpers.js';
import { usageCell } from './sparks.js';
import { cellName, cellState } from './cells.js';
import { rowButtons } from './row_buttons.js';

/** @import { Container } from './replies.js' */
/** @import { Samples } from './usage.js' */

/**
 * One container's entry, and what its row shows.
 * @typedef {Object} Row
 * @property {Container} c
 * @property {string} sig what the row's fixed cells show
 * @property {string} hay what the search looks in, lower case
 * @property {string} st the state, lower case
 * @property {string} status the runtime's status text
 * @property {boolean} attn whether it needs attention
 * @property {string} why its note, from the rows' facts: empty for none
 * @property {string} project its compose project, empty outside one
 * @property {number | null} restarts its restart count, null until known
 * @property {string} usage what the usage cells show
 * @property {HTMLElement | null} tr built on its first drawing
 * @property {string | null} drawnSig
 * @property {string | null} drawnUsage
 * @property {string | null} drawnStatus
 * @property {HTMLElement | null} stateTd
 * @property {HTMLElement | null} cpuTd
 * @property {HTMLElement | null} memTd
 */

/** @param {Container} c */
export function lowState(c) {
  return str(c.state).toLowerCase();
}

/**
 * @param {Row} r
 * @param {HTMLElement} tr
 */
function fillRow(r, tr) {
  const c = r.c;
  const nc = el('td');
  cellName(nc, c);
  const ac = el('td');
  ac.append(rowButtons(r, statusOps(lowState(c))));
  r.stateTd = el('td');
  r.cpuTd = el('td', 'mono fig');
  r.memTd = el('td', 'mono fig');
  tr.replaceChildren(
    el('td', 'mono fig', str(c.id).slice(0, 12)),
    nc,
    el('td', 'mono', str(c.image)),
    r.stateTd,
    r.cpuTd,
    r.memTd,
    ac,
  );
  r.drawnSig = r.sig;
  r.drawnStatus = null;
  r.drawnUsage = null;
}

// Brings a row's cells up to its container and usage history; builds the
// row on its first drawing.
/**
 * @param {Row} r
 * @param {Map<string, Samples>} hist the usage history, by container id
 * @returns {HTMLElement}
 */
export function drawRow(r, hist) {
  if (!r.tr) {
    r.tr = el('tr');
    r.drawnSig = null;
  }
  if (r.drawnSig !== r.sig) fillRow(r, r.tr);
  // The status text changes with every list ("Up 5 seconds"): it redraws
  // the state cell alone, so the row's buttons keep their focus.
  const status = r.status + '\n' + r.why;
  if (r.drawnStatus !== status && r.stateTd) {
    r.drawnStatus = status;
    cellState(r.stateTd, r.c, r.why);
  }
  if (r.drawnUsage !== r.usage && r.cpuTd && r.memTd) {
    const h = samplesOf(hist, str(r.c.id));
    r.drawnUsage = r.usage;
    usageCell(r.cpuTd, str(r.c.cpu), h.cpu, 'CPU', percent);
    usageCell(r.memTd, str(r.c.mem), h.mem, 'memory', bytes);
  }
  return r.tr;
}
