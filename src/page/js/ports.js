// @ts-check
// A row's published ports: the runtime's ports text cut to what fits under
// a name, and the address a port published on all addresses is reached at
// from the browser. Pure: texts and numbers in, texts out.

// Entries shown under a name; the rest are counted ("+2 more") and the
// whole text is in the line's title.
export const PORTS_SHOWN = 3;

// "0.0.0.0:8080->80/tcp", ":::8080->80/tcp", "[::]:8000-8002->8000-8002/tcp",
// "127.0.0.1:9090->90/udp": the host address, the host port (or range),
// the container's port (or range) and the protocol.
const PORTS_MAPPING_RE = /^(.+):(\d+(?:-\d+)?)->(\d+(?:-\d+)?)\/([a-z]+)$/i;

// How the engines write "every address of the host" (docker: "0.0.0.0" and
// "::" or "[::]"; podman: "0.0.0.0").
const PORTS_ALL_HOSTS = ['0.0.0.0', '::', '[::]'];

/**
 * One entry of a shortened ports text: its text as the runtime printed it,
 * and the port to link to when it is a TCP port published on all addresses.
 * @typedef {{text: string, port: number|null}} PortsEntry
 */

/** @typedef {{entries: PortsEntry[], more: number}} PortsLine */

/**
 * A port number as the link may use it: a decimal 1..65535 without a
 * leading zero, else null.
 * @param {string} text
 * @returns {number|null}
 */
function portsNumber(text) {
  if (!/^[1-9][0-9]{0,4}$/.test(text)) return null;
  const n = Number(text);
  return n <= 65535 ? n : null;
}

/**
 * The ports text shortened: a mapping published on IPv4 and IPv6 alike
 * once (as its first entry), repeats dropped, at most PORTS_SHOWN entries
 * and the count of the others.
 * @param {string} text the row's `ports`, entries separated by ", "
 * @returns {PortsLine}
 */
export function portsShort(text) {
  /** @type {PortsEntry[]} */
  const entries = [];
  const seen = new Set();
  for (const raw of text.split(',')) {
    const entry = raw.trim();
    if (!entry) continue;
    const m = PORTS_MAPPING_RE.exec(entry);
    const everywhere = !!m && PORTS_ALL_HOSTS.includes(m[1]);
    const same = m && everywhere ? '*:' + m[2] + '->' + m[3] + '/' + m[4].toLowerCase() : entry;
    if (seen.has(same)) continue;
    seen.add(same);
    const tcp = !!m && everywhere && m[4].toLowerCase() === 'tcp';
    entries.push({ text: entry, port: m && tcp ? portsNumber(m[2]) : null });
  }
  return { entries: entries.slice(0, PORTS_SHOWN), more: Math.max(0, entries.length - PORTS_SHOWN) };
}

/**
 * The address of a port of the page's own host: http, the host name of the
 * page's address, the port, the root path. Built by the URL API, so that
 * nothing of a ports text reaches the address but a checked number.
 * @param {string} pageHref the page's own address (location.href)
 * @param {number} port 1..65535
 * @returns {string|null} null when the port or the page's address is unfit
 */
export function portsLink(pageHref, port) {
  if (!Number.isInteger(port) || port < 1 || port > 65535) return null;
  let u;
  try {
    u = new URL(pageHref);
  } catch {
    return null;
  }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') return null;
  if (!u.hostname) return null;
  const link = new URL('http://localhost/');
  link.host = u.hostname;
  link.port = String(port);
  // Setting the host of an URL ignores a value it cannot take, so the
  // address is used only when it holds the page's host.
  return link.hostname === u.hostname ? link.href : null;
}
