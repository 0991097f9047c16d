// @ts-check
// The details card's timeline (detailEvents): the container's last 24
// hours, newest first, a crash loop's deaths folded into one entry, health
// changes and memory kills shown, and a "logs before" button on each death
// that opens the log card on the lines up to one second after it.
import { str } from './replies.js';
import { $, el, DOTS, failText } from './helpers.js';
import { eventsRequest } from './requests.js';
import { TIMELINE_DAY, timelineFold, timelineText } from './timeline.js';
import { logsBeforeButton } from './logs_before.js';
import { newestReply } from './card.js';
import { rowHistory } from './row_note.js';
import { detailHistory } from './detail_card.js';

/** @import { EventsAnswer, Container } from './replies.js' */

const detailEvents = {
  // The container shown and its replies, so that a reply for another
  // container, or an older one, never shows.
  cid: '',
  name: '',
  replies: newestReply(),
};

/**
 * @param {EventsAnswer | null} j
 */
function draw(j) {
  j = j || {};
  const body = $('detailEventsBody');
  if (j.ok !== true || !j.events) {
    body.replaceChildren(el('p', 'muted', 'error: ' + (str(j.error) || str(j.text).trim() || 'unknown')));
    return;
  }
  // The engine filtered them to the container; its own only, whatever came.
  const entries = timelineFold(j.events.filter((e) => !!e.id && detailEvents.cid.startsWith(e.id)));
  // The headline names a crash loop's last exit from it.
  detailHistory(detailEvents.cid, rowHistory(entries, detailEvents.cid));
  if (!entries.length) {
    body.replaceChildren(el('p', 'muted', 'Nothing happened to it in the last 24 hours.'));
    return;
  }
  const ol = el('ol', 'timeline');
  for (const t of entries) {
    const li = el('li', 'ev ev-' + t.kind);
    li.appendChild(el('span', 'what', timelineText(t)));
    if (t.kind === 'death') li.append(' ', logsBeforeButton(t, detailEvents.cid, detailEvents.name));
    ol.appendChild(li);
  }
  body.replaceChildren(ol);
  if (j.more) body.appendChild(el('p', 'muted', 'The newest 1,000 events.'));
}

/**
 * Shows the timeline of the container whose details open.
 * @param {Container} c
 */
export function detailEventsShow(c) {
  detailEvents.cid = str(c.id);
  detailEvents.name = str(c.name) || detailEvents.cid;
  const my = detailEvents.replies.ask();
  const cid = detailEvents.cid;
  $('detailEventsBody').replaceChildren(el('p', 'muted', 'loading' + DOTS));
  eventsRequest(TIMELINE_DAY, cid).then(
    (j) => {
      if (cid === detailEvents.cid && detailEvents.replies.take(my)) draw(j);
    },
    (e) => {
      if (cid === detailEvents.cid && detailEvents.replies.take(my))
        $('detailEventsBody').replaceChildren(el('p', 'muted', failText(e)));
    },
  );
}
