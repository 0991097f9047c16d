// @ts-check
// A row's buttons: its operations (those its state offers), logs and
// details, each named for assistive technology after its container, and
// what they do, handed over at start-up (tableRowActions).
import { str } from './replies.js';
import { el } from './helpers.js';

/** @import { Container } from './replies.js' */
/**
 * A row as its buttons read it: its container, as the last list gave it.
 * @typedef {{c: Container}} RowOf
 */

// What a row's buttons do: an operation, opening the logs, opening the
// details. The control and the cards import the table; start-up hands
// them over (tableRowActions).
const rowActions = {
  /** @type {(c: Container, op: string) => void} */
  op() {},
  /** @type {(c: Container) => void} */
  logs() {},
  /** @type {(c: Container) => void} */
  details() {},
};

// A row's buttons show only their operation; read out of the table, each
// also names its container (its 12-character id when it has no name).
/** @param {Container} c */
export function rowName(c) {
  return str(c.name) || str(c.id).slice(0, 12);
}
/**
 * @param {HTMLElement} b
 * @param {Container} c
 */
function rowLabel(b, c) {
  b.setAttribute('aria-label', b.textContent + ' ' + rowName(c));
}

/**
 * @param {RowOf} r
 * @param {string} text
 * @param {string} cls
 * @param {(c: Container) => void} onClick
 */
function rowButton(r, text, cls, onClick) {
  const b = /** @type {HTMLButtonElement} */ (el('button', cls, text));
  b.type = 'button';
  rowLabel(b, r.c);
  b.addEventListener('click', () => {
    onClick(r.c);
  });
  return b;
}
/**
 * @param {RowOf} r
 * @param {string} op
 * @param {string} cls
 */
function opButton(r, op, cls) {
  return rowButton(r, op, cls, (c) => {
    rowActions.op(c, op);
  });
}
/** @param {RowOf} r */
function logsButton(r) {
  return rowButton(r, 'logs', 'sm ghost', (c) => {
    rowActions.logs(c);
  });
}
/** @param {RowOf} r */
function detailsButton(r) {
  return rowButton(r, 'details', 'sm ghost', (c) => {
    rowActions.details(c);
  });
}
/** @type {Readonly<Record<string, string>>} */
const ROW_OP_CLASS = { stop: 'sm danger', restart: 'sm ghost', start: 'sm' };

/**
 * The buttons of a row: the operations `ops`, then logs and details.
 * @param {RowOf} r
 * @param {string[]} ops
 */
export function rowButtons(r, ops) {
  const acts = el('div', 'acts');
  for (const op of ops) acts.appendChild(opButton(r, op, ROW_OP_CLASS[op]));
  acts.append(logsButton(r), detailsButton(r));
  return acts;
}

/**
 * What a row's buttons do, handed over once at start-up.
 * @param {{op: (c: Container, op: string) => void, logs: (c: Container) => void, details: (c: Container) => void}} actions
 */
export function tableRowActions(actions) {
  rowActions.op = actions.op;
  rowActions.logs = actions.logs;
  rowActions.details = actions.details;
}
