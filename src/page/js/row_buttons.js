// @ts-check
// A row's buttons: its operations (those its state offers), logs and
// details, each named for assistive technology after its container, and
// what they do, handed over at start-up (tableRowActions).
import { str } from './replies.js';
import { el, actButton, OP_CLASS } from './helpers.js';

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
 * The buttons of a row: the operations `ops`, then logs and details. A
 * click acts on the row's container as the last list gave it.
 * @param {RowOf} r
 * @param {string[]} ops
 */
export function rowButtons(r, ops) {
  const acts = el('div', 'acts');
  const who = rowName(r.c);
  acts.append(
    ...ops.map((op) => actButton(op, OP_CLASS[op], who, () => rowActions.op(r.c, op))),
    actButton('logs', 'sm ghost', who, () => rowActions.logs(r.c)),
    actButton('details', 'sm ghost', who, () => rowActions.details(r.c)),
  );
  return acts;
}

/**
 * What a row's buttons do, handed over once at start-up.
 * @param {typeof rowActions} actions
 */
export function tableRowActions(actions) {
  Object.assign(rowActions, actions);
}
