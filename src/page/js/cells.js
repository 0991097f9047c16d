// @ts-check
// The cells of a row that say what is wrong: the state pill with its health
// mark or exit code and the runtime's whole status text under it, and the
// name with its ports line, where a port published on all addresses is a
// link. Marks are words, not colour alone; every text of the reply goes in
// as text.
import { str } from './replies.js';
import { el } from './helpers.js';
import { statusHealth, statusExitCode, statusNeedsAttention } from './status.js';
import { portsShort, portsLink } from './ports.js';

/** @import { Container } from './replies.js' */

/**
 * A word beside the state pill, after a space so that it reads apart.
 * @param {HTMLElement} td
 * @param {string} cls
 * @param {string} text
 */
function cellMark(td, cls, text) {
  td.append(' ', el('span', 'mark ' + cls, text));
}

/**
 * Fills the state cell: the pill, the health of the container's check
 * ("unhealthy", "starting", "healthy"), a non-zero exit code ("exit 137";
 * in the danger colour when it needs attention),
 * and the status text as a muted line; under it, for a container in
 * trouble, why ("restarted 12 times", "unhealthy: db down").
 * @param {HTMLElement} td
 * @param {Container} c
 * @param {string} [why] the row's note, empty for none
 */
export function cellState(td, c, why = '') {
  const st = str(c.state).toLowerCase();
  const status = str(c.status);
  td.replaceChildren(el('span', 'state ' + st, str(c.state)));
  const health = statusHealth(status);
  if (health) cellMark(td, health, health);
  const code = st === 'exited' ? statusExitCode(status) : null;
  // A code that is not a normal stop (a crash loop between its restarts,
  // on podman) takes the danger colour; "exit 137" stays quiet.
  if (code !== null && code !== 0)
    cellMark(td, statusNeedsAttention(st, status) ? 'code failed' : 'code', 'exit ' + code);
  if (status) td.append(el('div', 'sub', status));
  if (why) td.append(el('div', 'sub why', why));
}

/**
 * Fills the name cell: the name, and under it the ports line (shortened,
 * the whole text in its title). A TCP port published on all addresses
 * links to that port of the page's own host, in a new tab that cannot
 * reach back to this page.
 * @param {HTMLElement} td
 * @param {Container} c
 */
export function cellName(td, c) {
  // The name is the cell's first node, a text node even when empty.
  td.replaceChildren(str(c.name));
  const ports = str(c.ports);
  if (!ports) return;
  const line = el('div', 'sub ports');
  line.title = ports;
  const short = portsShort(ports);
  short.entries.forEach((e, i) => {
    if (i) line.append(', ');
    const href = e.port === null ? null : portsLink(window.location.href, e.port);
    if (!href) {
      line.append(e.text);
      return;
    }
    const a = /** @type {HTMLAnchorElement} */ (el('a', '', e.text));
    a.href = href;
    a.target = '_blank';
    a.rel = 'noopener noreferrer';
    line.append(a);
  });
  if (short.more) line.append(' +' + short.more + ' more');
  td.append(line);
}
