// @ts-check
// The containers of the last list shown: the one copy the list, the table
// and the cards read, and the one rule that finds a container by its id.
// No DOM.
import { str } from './replies.js';

/** @import { Container } from './replies.js' */

const store = {
  /** @type {Container[]} in the runtime's order */
  all: [],
  /** @type {Map<string, Container>} by full id */
  byId: new Map(),
};

/**
 * Takes the containers of a list reply (a refusal's none) as the ones shown.
 * @param {readonly (Container | null)[]} rows
 */
export function containersTake(rows) {
  store.all = rows.filter((c) => !!c);
  store.byId = new Map();
  // Ids are unique on a node; should one repeat, the first is found.
  for (const c of store.all) if (!store.byId.has(str(c.id))) store.byId.set(str(c.id), c);
}

/** @returns {readonly Container[]} */
export function containersAll() {
  return store.all;
}

/**
 * The container of `id`: its full id, or the start of one (an event names
 * a container by 12 characters), the first in the list's order; null for
 * an empty id or none.
 * @param {string} id
 * @returns {Container | null}
 */
export function containerOf(id) {
  if (!id) return null;
  return store.byId.get(id) || store.all.find((c) => str(c.id).startsWith(id)) || null;
}
