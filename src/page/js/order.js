// @ts-check
// Which list reply the page shows, and how a refresh asks for the list.
// No DOM: the order is an object the caller owns, the time a number.

// Requests are neither serialised nor cancelled. Each list carries the
// number of the refresh it belongs to, and a reply older than the one
// already shown is dropped, so a slow reply never overwrites what a newer
// one showed.
/**
 * The newest list shown: its refresh's number, and whether it was a full
 * list (with usage) or the listing alone.
 * @typedef {{shown: number, full: boolean}} ListOrder
 */

/**
 * Whether a list reply of refresh `my` is to be shown, noting it as shown
 * when it is. A reply is shown when no newer refresh has shown one, and of
 * one refresh the full list's reply wins over the listing's, whichever
 * comes first.
 * @param {ListOrder} order
 * @param {number} my
 * @param {boolean} full
 * @returns {boolean}
 */
export function listFresh(order, my, full) {
  if (my < order.shown || (my === order.shown && (order.full || !full))) return false;
  order.shown = my;
  order.full = full;
  return true;
}

// Where the last full list of this page answered within LIST_SPLIT_MIN ms
// (podman, which lists and measures in a fraction of a second but runs its
// commands one at a time), a refresh asks for the full list alone: the
// extra listing would only queue before it. Only when nothing is known of
// the engine yet, or it was slower, does a refresh ask both.
export const LIST_SPLIT_MIN = 750;

/**
 * The time of the last full list as stored; -1 when none or unreadable.
 * @param {string | null} v
 * @returns {number}
 */
export function storedMs(v) {
  const n = v === null ? NaN : Number(v);
  return isFinite(n) && n >= 0 ? n : -1;
}

/**
 * Whether a refresh asks for the listing alone as well as the full list,
 * given the last full list's time in ms (-1: not known).
 * @param {number} took
 * @returns {boolean}
 */
export function splitRefresh(took) {
  return !(took >= 0 && took < LIST_SPLIT_MIN);
}
