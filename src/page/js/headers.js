// @ts-check
// The table's sortable headers (Name, Image, State, CPU, Mem): a click sorts
// by the column, a second click reverses it, a third gives the runtime's
// own order back. The sorted header carries aria-sort, and the choice is
// kept in local storage for the next visit.
import { sortParse, sortText, sortNext, sortAria, SORT_COLUMNS } from './sort.js';
import { stored, store } from './helpers.js';
import { tableSortChoice, tableSortBy, redraw } from './table.js';

/** @import { SortColumn } from './sort.js' */

const SORT_STORE_KEY = 'hullmon_sort';

/** @returns {HTMLButtonElement[]} */
function headerButtons() {
  return Array.from(document.querySelectorAll('th button.sort'));
}

/**
 * The column a header's button sorts, from its data-sort.
 * @param {HTMLButtonElement} b
 * @returns {SortColumn | null}
 */
function headerColumn(b) {
  const want = b.dataset.sort;
  return SORT_COLUMNS.find((c) => c === want) || null;
}

function headersShow() {
  // The State header holds the Restarts button too: a header is sorted
  // when one of its buttons' columns is.
  /** @type {Map<HTMLElement, string>} */
  const sorted = new Map();
  headerButtons().forEach((b) => {
    const column = headerColumn(b);
    const th = b.parentElement;
    const aria = column ? sortAria(tableSortChoice(), column) : null;
    // Its arrow on the sorted button alone, not on both of State's.
    b.classList.toggle('sorted', !!aria);
    if (th && !sorted.get(th)) sorted.set(th, aria || '');
  });
  sorted.forEach((aria, th) => {
    if (aria) th.setAttribute('aria-sort', aria);
    else th.removeAttribute('aria-sort');
  });
}

/**
 * What a click on the header of a column does.
 * @param {SortColumn} column
 */
function headerClick(column) {
  return () => {
    const choice = sortNext(tableSortChoice(), column);
    tableSortBy(choice);
    store(SORT_STORE_KEY, sortText(choice));
    headersShow();
    redraw();
  };
}

// Takes the stored choice and wires the headers; the first list is then
// drawn in that order. Sorting keeps the search, the filter, the drawn
// window and the focus (it stays on the header).
export function headersStart() {
  tableSortBy(sortParse(stored(SORT_STORE_KEY)));
  headerButtons().forEach((b) => {
    const column = headerColumn(b);
    if (column) b.addEventListener('click', headerClick(column));
  });
  headersShow();
}
