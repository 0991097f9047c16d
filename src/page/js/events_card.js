// @ts-check
// The node's timeline: the Events card of the toolbar. It asks for the
// last hour or the last 24 hours of events across the containers, shows
// their deaths (a crash loop's folded), memory kills, kills, restarts and
// health changes, narrowed by the list's search, each entry a button that
// opens that container's details, each death a "logs before" button; on
// Docker Engine it says how far back the engine's window reached. A
// container the last list no longer holds (removed, or recreated by
// compose) has no details to open, but the recorder may still hold the
// lines before its deaths: its entries say "(removed)" and keep "logs
// before". The week's window heads each day's entries with its date.
import { str } from './replies.js';
import { $, attrs, el, DASH, DOTS, failText } from './helpers.js';
import { eventsRequest } from './requests.js';
import { pageCard } from './card.js';
import { containerOf } from './containers.js';
import { logsBeforeButton } from './logs_before.js';
import { factsTimeline } from './row_facts.js';
import { TIMELINE_DAY, TIMELINE_HOUR, timelineFold, timelineNode, timelineText, timelineHead } from './timeline.js';

/** @import { EventsAnswer } from './replies.js' */
/** @import { TimelineEntry } from './timeline.js' */

const events = {
  since: TIMELINE_HOUR,
  /** @type {TimelineEntry[]} the last reply's entries, folded */
  entries: [],
  // What the card says above the entries: the window, or why none came.
  head: '',
  /** @type {(id: string, name: string) => void} opens a container's details */
  pick: () => {},
  /** @type {() => string} the runtime's path, from the last list */
  bin: () => '',
};
// Its open state, its opener and its newest reply.
const eventsCard = pageCard('eventsCard', 'eventsTitle');

/** Draws the entries the search keeps, newest first. */
export function eventsDraw() {
  if (!eventsCard.isOpen()) return;
  const shown = timelineNode(events.entries, /** @type {HTMLInputElement} */ ($('q')).value);
  const listEl = $('eventsList');
  const frag = document.createDocumentFragment();
  // The week's entries under their day, on the browser's calendar, as the
  // clock times beside them are.
  let day = '';
  for (const t of shown) {
    if (events.since > TIMELINE_DAY) {
      const date = new Date(t.last - new Date(t.last).getTimezoneOffset() * 6e4).toISOString().slice(0, 10);
      if (date !== day) frag.appendChild(el('li', 'muted', (day = date)));
    }
    const li = el('li', 'ev ev-' + t.kind);
    const who = t.name || t.id;
    if (containerOf(t.id)) {
      const name = el('button', 'linkish', who);
      attrs(name, { type: 'button', 'aria-label': 'details ' + who });
      name.addEventListener('click', () => events.pick(t.id, t.name));
      li.append(name);
    } else {
      li.append(who + ' (removed)');
    }
    li.append(' ', el('span', 'what', timelineText(t)));
    if (t.kind === 'death') li.append(' ', logsBeforeButton(t, t.id, who));
    frag.appendChild(li);
  }
  listEl.replaceChildren(frag);
  const hidden = events.entries.filter((t) => t.kind !== 'other').length - shown.length;
  $('eventsNote').textContent = [
    events.head,
    shown.length ? '' : 'Nothing happened that needs a look.',
    hidden > 0 ? hidden + ' more outside the search.' : '',
  ]
    .filter(Boolean)
    .join(' ');
}

/**
 * @param {EventsAnswer | null} j
 */
function eventsShow(j) {
  j = j || {};
  if (j.ok !== true || !j.events) {
    events.entries = [];
    events.head = 'error: ' + (str(j.error) || str(j.text).trim() || 'unknown');
  } else {
    events.entries = timelineFold(j.events);
    // The rows' notes tell the spans of crash loops from it.
    factsTimeline(j.events);
    events.head = timelineHead(events.bin(), j.events, {
      since: str(j.since),
      until: str(j.until),
      more: j.more === true,
      recorder: j.recorder === true,
    });
  }
  eventsDraw();
}

/** Asks for the window chosen and shows the reply when it is the newest. */
export function eventsFetch() {
  const my = eventsCard.ask();
  $('eventsNote').textContent = 'loading' + DOTS;
  eventsRequest(events.since).then(
    (j) => {
      if (eventsCard.take(my)) eventsShow(j);
    },
    (e) => {
      if (!eventsCard.take(my)) return;
      events.entries = [];
      events.head = failText(e);
      eventsDraw();
    },
  );
}

// The Events button: the card in view, its title focused.
export function eventsOpen() {
  $('eventsTitle').textContent = 'Events ' + DASH + ' what happened on this node';
  eventsCard.show(/** @type {string} */ ($('eventsBtn').getAttribute('aria-label')));
  eventsFetch();
}

// Close: focus goes back to the Events button.
export function eventsClose() {
  eventsCard.hide();
}

/** @param {string} value the window's choice, in seconds */
export function eventsSetSince(value) {
  events.since = Number(value) || TIMELINE_HOUR;
  eventsFetch();
}

/**
 * What the card needs from the parts after it: how to open a container's
 * details, and the runtime's path of the last list.
 * @param {(id: string, name: string) => void} pick
 * @param {() => string} bin
 */
export function eventsStart(pick, bin) {
  events.pick = pick;
  events.bin = bin;
}
