// @ts-check
// The details card: why a container is in the state it is in. Opened by a
// row's details button, it asks the page's own inspect action once and
// draws the headline (detail_why.js), the health checks and the set-up
// (detail_sections.js). With Live on, an open card is asked
// again with every list; Close (or Escape) hands focus back to the row.
import { str } from './replies.js';
import { detailWhy } from './detail_why.js';
import { rowLastExit } from './row_note.js';
import { DASH, DOTS, $, failText, txt } from './helpers.js';
import { inspectRequest } from './requests.js';
import { rowName } from './row_buttons.js';
import { pageCard } from './card.js';
import { fill, drawHealth, drawSetup } from './detail_sections.js';

/** @import { InspectAnswer, InspectDetails, Container } from './replies.js' */
/** @import { RowHistory } from './row_note.js' */

const detail = {
  // The full id of the container shown, '' while closed.
  cid: '',
  /** @type {InspectDetails | null} the details drawn last */
  details: null,
  /** @type {RowHistory | null} its latest deaths, once its timeline came */
  history: null,
};

// Its open state, its opener and its newest reply; a reply is drawn only
// while its container is still the one shown.
const detailCard = pageCard('detailCard', 'detailTitle');

/**
 * The headline's text (never empty, so txt never puts its dash).
 * @param {string} text
 */
const headline = (text) => txt('detailWhy', text);

/**
 * The headline alone, the sections empty: while loading, or when the
 * engine could not say.
 * @param {string} text
 */
const headlineOnly = (text) => {
  headline(text);
  fill($('detailHealthBody'), []);
  fill($('detailSetupBody'), []);
};

/**
 * The headline, with a crash loop's last exit from the timeline where the
 * engine's state lost it.
 * @param {InspectDetails} d
 */
const showWhy = (d) => {
  headline(detailWhy(d, Date.now(), rowLastExit(d.state, detail.history)));
};

/**
 * What the container's timeline tells of its latest deaths: the headline
 * takes it in.
 * @param {string} cid the container the timeline is of
 * @param {RowHistory | null} history
 */
export const detailHistory = (cid, history) => {
  if (cid !== detail.cid) return;
  detail.history = history;
  if (detail.details) showWhy(detail.details);
};

/**
 * Draws a reply: the details, or why there are none.
 * @param {InspectAnswer | null} j
 */
const showDetails = (j) => {
  j = j || {};
  const d = (j.ok === true && j.details) || null;
  detail.details = d;
  if (!d) {
    headlineOnly('The engine could not say: ' + (str(j.text).trim() || str(j.message) || str(j.error) || 'unknown'));
    return;
  }
  showWhy(d);
  drawHealth(d);
  drawSetup(d, detail.cid);
};

/**
 * Asks for the shown container's details: on opening, on Reload, and with
 * every live list. A failed request while details are shown leaves them.
 * @param {'open' | 'reload' | 'live'} why
 */
export const fetchDetails = (why) => {
  const cid = detail.cid;
  if (!cid) return;
  const my = detailCard.ask();
  const current = () => cid === detail.cid && detailCard.take(my);
  inspectRequest(cid).then(
    (j) => {
      if (!current()) return;
      if (why === 'live' && !(j && j.ok === true) && detail.details) return;
      showDetails(j);
    },
    (e) => {
      if (!current()) return;
      if (why !== 'open' && detail.details) return;
      headline(failText(e));
    },
  );
};

/** Reload: asks again for the container shown. */
export const detailsReload = () => {
  fetchDetails('reload');
};

// Close: focus goes back to the row's details button.
export const closeDetails = () => {
  detailCard.hide();
  detail.cid = '';
  detail.details = null;
};

/**
 * A key in the card: Escape closes it.
 * @param {KeyboardEvent} e
 */
export const detailsKey = (e) => {
  if (e.key === 'Escape') closeDetails();
};

/** With Live on, an open card follows the list. */
export const detailLive = () => {
  if (detailCard.isOpen()) fetchDetails('live');
};

/** @param {Container} c */
export const openDetails = (c) => {
  const name = rowName(c);
  detail.cid = str(c.id);
  detail.details = detail.history = null;
  txt('detailTitle', 'Details ' + DASH + ' ' + name);
  headlineOnly('loading' + DOTS);
  detailCard.show('details ' + name);
  fetchDetails('open');
};
