// @ts-check
// The details card's sections, drawn from one inspect reply's details:
// Health (the checks newest first with what they printed, through the log
// card's escape parser, as text; the check's command and timing) and
// Set-up (compose project first, limits in the page's one byte format,
// memory in use against its limit, mounts, networks, ports, labels, the
// names of the environment variables).
import { str } from './replies.js';
import { memValue } from './usage.js';
import { ANSI_PLAIN, ansiParse } from './ansi.js';
import { whyAgo, whyNs, whyMemoryShare, whyFailing, whyLimit } from './detail_why.js';
import { DASH, $, attrs, el } from './helpers.js';
import { containerOf } from './containers.js';
import { logRunNode } from './log_view.js';

/** @import { InspectDetails, HealthRun } from './replies.js' */

/**
 * Empties an element and fills it with the nodes given.
 * @param {HTMLElement} box
 * @param {Node[]} nodes
 */
export const fill = (box, nodes) => box.replaceChildren(...nodes);

/**
 * A check's output as lines of runs, its styles carried from line to line.
 * @param {string} output
 */
const outputNode = (output) => {
  const pre = el('pre', 'detail-out');
  let style = ANSI_PLAIN;
  output
    .replace(/\n+$/, '')
    .split('\n')
    .forEach((line, i) => {
      const parsed = ansiParse(line, style);
      style = parsed.end;
      if (i) pre.append('\n');
      pre.append(...parsed.runs.map(logRunNode));
    });
  if (!pre.firstChild) pre.textContent = '(no output)';
  return pre;
};

/**
 * A time as the card shows it: how long ago, the exact UTC time on hover.
 * @param {string} time
 */
const timeNode = (time) => {
  const t = el('time', '', whyAgo(time, Date.now()) || DASH);
  if (time) attrs(t, { datetime: time, title: time });
  return t;
};

/**
 * A time of the set-up, or '' for never, which the list leaves out.
 * @param {string} time
 */
const setupTime = (time) => (time ? timeNode(time) : '');

/**
 * A definition list from a table of terms and their values, in the
 * table's order; a value is text or a node, and a term whose value is
 * empty is left out.
 * @param {Record<string, string | Node>} table
 */
const defList = (table) => {
  const dl = el('dl', 'detail-dl');
  for (const [term, value] of Object.entries(table)) {
    if (value === '') continue;
    const dd = el('dd');
    dd.append(value);
    dl.append(el('dt', '', term), dd);
  }
  return dl;
};

/**
 * A list with an item for each of the things, its text what `text` says
 * of it, or '' when there are none.
 * @template T
 * @param {T[]} things
 * @param {(thing: T) => string} text
 */
const textList = (things, text) => {
  if (!things.length) return '';
  const ul = el('ul', 'detail-list');
  for (const thing of things) ul.append(el('li', '', text(thing)));
  return ul;
};

/**
 * The check's command as one line, without the engine's CMD or CMD-SHELL.
 * @param {string[]} test
 */
const checkCommand = (test) => (test[0] === 'CMD-SHELL' || test[0] === 'CMD' ? test.slice(1) : test).join(' ');

/** @param {HealthRun} run */
const runNode = (run) => {
  const li = el('li', run.exit_code === 0 ? 'ok' : 'bad');
  const head = el('div', 'detail-run-head');
  head.append(timeNode(run.start), ' ' + DASH + ' exit ' + run.exit_code);
  li.append(head, outputNode(run.output));
  return li;
};

/** @param {InspectDetails} d */
export const drawHealth = (d) => {
  const h = d.health;
  const c = h.check;
  /** @type {Node[]} */
  const nodes = [];
  if (!h.status && !c.test.length) nodes.push(el('p', 'muted', 'No health check.'));
  else {
    const said = h.status ? h.status + (h.failing_streak ? ', ' + whyFailing(h.failing_streak) : '') : 'not run yet';
    nodes.push(el('p', 'detail-health-status', 'Status: ' + said));
    if (h.log.length) {
      const ol = el('ol', 'detail-runs');
      ol.setAttribute('aria-label', 'last checks, newest first');
      ol.append(...h.log.map(runNode).reverse());
      nodes.push(ol);
    }
    nodes.push(
      defList({
        check: checkCommand(c.test),
        every: whyNs(c.interval_ns),
        timeout: whyNs(c.timeout_ns),
        retries: c.retries ? String(c.retries) : '',
        'start period': whyNs(c.start_period_ns),
      }),
    );
  }
  fill($('detailHealthBody'), nodes);
};

/**
 * The memory the list shows for the container, in bytes, or null.
 * @param {string} cid
 */
const memoryInUse = (cid) => {
  const c = containerOf(cid);
  return c ? memValue(str(c.mem)) : null;
};

/**
 * @param {InspectDetails} d
 * @param {string} cid the container's full id, whose memory in use the list shows
 */
export const drawSetup = (d, cid) => {
  const l = d.limits;
  const st = d.state;
  const s = d.setup;
  const share = st.status === 'running' ? whyMemoryShare(memoryInUse(cid), d) : '';
  const policy = st.restart_policy;
  const compose = d.compose;
  fill($('detailSetupBody'), [
    defList({
      'compose project': compose.project,
      'compose service': compose.service,
      image: s.image,
      'image id': s.image_id.replace(/^sha256:/, '').slice(0, 12),
      created: setupTime(s.created),
      started: setupTime(st.started_at),
      finished: setupTime(st.finished_at),
      command: s.entrypoint.concat(s.command).join(' '),
      'working directory': s.working_dir,
      user: s.user,
      hostname: s.hostname,
      'restart policy': policy.name + (policy.maximum_retries ? ' (at most ' + policy.maximum_retries + ')' : ''),
      restarts: String(st.restart_count),
      'engine error': st.error,
      'memory limit': share || whyLimit(l.memory),
      'memory and swap': whyLimit(l.memory_swap),
      CPUs: l.nano_cpus > 0 ? String(l.nano_cpus / 1e9) : '',
      'process limit': l.pids > 0 ? String(l.pids) : '',
      mounts: textList(
        d.mounts,
        (m) => m.type + ' ' + m.source + ' \u2192 ' + m.destination + (m.read_only ? ' (read-only)' : ''),
      ),
      networks: textList(
        d.networks,
        (n) => n.name + (n.ip_address ? ' ' + n.ip_address : '') + (n.gateway ? ' via ' + n.gateway : ''),
      ),
      ports: textList(
        d.ports,
        (p) => (p.host_port ? (p.host_ip || '*') + ':' + p.host_port + ' \u2192 ' : '') + p.container_port,
      ),
      labels: textList(Object.keys(d.labels), (k) => k + '=' + d.labels[k]),
      environment: d.env_names.join(', '),
    }),
  ]);
};
