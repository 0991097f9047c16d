// @ts-check
// What a row's status says beyond its state word: the health of its check,
// the code it exited with, whether it needs attention, where it goes when
// the table is sorted by state, and which operations its buttons offer.
// Pure: the texts in, words and numbers out.

// The health words as the engines print them at the end of the status:
// docker "Up 8 seconds (healthy)", "(unhealthy)", "(health: starting)";
// podman "Up 8 seconds ago (healthy)", "(unhealthy)", "(starting)".
const STATUS_HEALTH_RE = /\((healthy|unhealthy|health: starting|starting)\)/i;

// "Exited (137) 8 seconds ago", as both engines print it.
const STATUS_EXIT_RE = /^\s*exited \((\d{1,10})\)/i;

// The codes of a normal stop: done (0), or ended by INT (130), KILL (137)
// or TERM (143). A container that ended so still shows its code but does
// not need attention.
export const STATUS_NORMAL_EXITS = [0, 130, 137, 143];

/**
 * The health of a container's check, from its status text.
 * @param {string} status the runtime's status text
 * @returns {'healthy'|'unhealthy'|'starting'|''} '' when the text names none, or the container exited
 */
export function statusHealth(status) {
  // podman keeps the last health word after the container stopped
  // ("Exited (0) 2 minutes ago (unhealthy)"); a stopped container runs no
  // check, and one the user just stopped does not need attention for it.
  if (STATUS_EXIT_RE.test(status)) return '';
  const m = STATUS_HEALTH_RE.exec(status);
  if (!m) return '';
  const word = m[1].toLowerCase();
  if (word === 'healthy' || word === 'unhealthy') return word;
  return 'starting';
}

/**
 * The exit code of an exited container, from its status text.
 * @param {string} status the runtime's status text
 * @returns {number|null} null when the text is not "Exited (N) ..."
 */
export function statusExitCode(status) {
  const m = STATUS_EXIT_RE.exec(status);
  return m ? Number(m[1]) : null;
}

/**
 * Whether a container needs attention: its check fails, it is restarting,
 * or it exited with a code that is not a normal stop.
 * @param {string} state the normalised state word of the list reply
 * @param {string} status the runtime's status text
 */
export function statusNeedsAttention(state, status) {
  const st = state.toLowerCase();
  if (st === 'restarting') return true;
  if (statusHealth(status) === 'unhealthy') return true;
  if (st !== 'exited') return false;
  const code = statusExitCode(status);
  return code !== null && !STATUS_NORMAL_EXITS.includes(code);
}

// The groups of the sort by state, first to last: what needs attention
// (failing check, restarting, exited with a counted code), then the usual
// states, then any other word.
const STATUS_GROUP_OF_STATE = new Map([
  ['running', 3],
  ['paused', 4],
  ['created', 5],
  ['exited', 6],
]);
const STATUS_GROUP_OTHER = 7;

/**
 * The group of a container in the sort by state: 0 unhealthy, 1 restarting,
 * 2 exited with a counted code, 3 running, 4 paused, 5 created, 6 exited,
 * 7 any other state.
 * @param {string} state the normalised state word
 * @param {string} status the runtime's status text
 */
export function statusSortGroup(state, status) {
  const st = state.toLowerCase();
  if (statusHealth(status) === 'unhealthy') return 0;
  if (st === 'restarting') return 1;
  if (st === 'exited' && statusNeedsAttention(st, status)) return 2;
  return STATUS_GROUP_OF_STATE.get(st) ?? STATUS_GROUP_OTHER;
}

/**
 * The operations a row's buttons offer, besides "logs". A container with a
 * process (running, paused, restarting) can be stopped and restarted: both
 * engines refuse to start a paused one, and a start does nothing against a
 * restart loop. Every other container can be started.
 * @param {string} state the normalised state word
 * @returns {string[]}
 */
export function statusOps(state) {
  const st = state.toLowerCase();
  return st === 'running' || st === 'paused' || st === 'restarting' ? ['stop', 'restart'] : ['start'];
}
