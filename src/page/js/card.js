// @ts-check
// A card of the page (the logs, the details, the Events): whether it is
// open, which control opened it and gets focus back when it closes, and
// which of its replies is the newest, so that a late reply never draws
// over a newer one. Each card owns one, made here by pageCard.
import { $ } from './helpers.js';

/**
 * Numbers requests so that a reply is taken only when no newer one has
 * been: `ask` numbers a request, `take(n)` says whether request n's reply
 * is still the newest (and takes it).
 */
export const newestReply = () => {
  let sent = 0;
  let taken = 0;
  return {
    ask: () => ++sent,
    /** @param {number} n */
    take(n) {
      if (n <= taken) return false;
      taken = n;
      return true;
    },
  };
};

/**
 * The card of element `cardId`, with the title `titleId`. Its replies are
 * taken only while it is open.
 * @param {string} cardId
 * @param {string} titleId
 */
export const pageCard = (cardId, titleId) => {
  const replies = newestReply();
  let open = false;
  // The label of the control that opened the card.
  let opener = '';
  return {
    isOpen: () => open,
    ask: replies.ask,
    /** @param {number} n */
    take: (n) => open && replies.take(n),
    /**
     * Shows the card: on a node with many containers it opens below the
     * table, so it comes into view, and its title takes focus so that a
     * screen reader says what it shows.
     * @param {string} by the label (aria-label) of the control that opened it
     */
    show(by) {
      opener = by;
      open = true;
      const card = $(cardId);
      card.classList.remove('hide');
      card.scrollIntoView({ block: 'nearest' });
      $(titleId).focus({ preventScroll: true });
    },
    /**
     * Hides the card, and with it the control that had focus: focus goes
     * back to the first control of the opener's label, so that a keyboard
     * user carries on where they left. By label, since the table draws its
     * rows again; a row gone from the table leaves focus where it is.
     */
    hide() {
      const card = $(cardId);
      const had = card.contains(document.activeElement);
      card.classList.add('hide');
      open = false;
      if (had) {
        Array.from(document.querySelectorAll('button'))
          .find((b) => b.getAttribute('aria-label') === opener)
          ?.focus();
      }
    },
  };
};
