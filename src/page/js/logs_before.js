// @ts-check
// The "logs before" button of a death in a timeline: it opens the log card
// on the container's lines up to one second after the death, with their
// times. It needs only the id, so it serves a container the engine has
// removed as well, whose lines the recorder kept.
import { actButton } from './helpers.js';
import { openLogsBefore } from './logs.js';
import { timelineLogsBefore, timelineText } from './timeline.js';

/** @import { TimelineEntry } from './timeline.js' */

/**
 * @param {TimelineEntry} t a death
 * @param {string} cid the container's id, as the log card asks with it
 * @param {string} name the container's name, as the entry shows it
 * @returns {HTMLElement}
 */
export function logsBeforeButton(t, cid, name) {
  const before = timelineLogsBefore(t);
  // Named "logs before <name> died, <what happened>"; the name is also the
  // opener's, which gets the focus back when the log card closes.
  const what = name + ' died, ' + timelineText(t);
  return actButton('logs before', 'ghost sm', what, () =>
    openLogsBefore(cid, name, before.until, before.title, 'logs before ' + what),
  );
}
