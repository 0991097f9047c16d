// The status words of the page's status part, on the texts docker
// (Docker Engine 20.10) and podman (4.3) print in `ps` for each kind of
// container: state word and status as the list reply carries them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  statusHealth,
  statusExitCode,
  statusNeedsAttention,
  statusSortGroup,
  statusOps,
} from '../../src/page/js/status.js';

// [engine, state, status, health, exit code, needs attention, sort group]
const ROWS = [
  ['docker', 'running', 'Up 8 seconds (healthy)', 'healthy', null, false, 3],
  ['docker', 'running', 'Up 7 seconds (unhealthy)', 'unhealthy', null, true, 0],
  ['docker', 'running', 'Up 1 second (health: starting)', 'starting', null, false, 3],
  ['docker', 'running', 'Up Less than a second (health: starting)', 'starting', null, false, 3],
  ['docker', 'running', 'Up Less than a second', '', null, false, 3],
  ['docker', 'running', 'Up 2 hours', '', null, false, 3],
  ['docker', 'restarting', 'Restarting (3) 1 second ago', '', null, true, 1],
  ['docker', 'restarting', 'Restarting (3) Less than a second ago', '', null, true, 1],
  ['docker', 'exited', 'Exited (137) 8 seconds ago', '', 137, false, 6],
  ['docker', 'exited', 'Exited (0) About a minute ago', '', 0, false, 6],
  ['docker', 'exited', 'Exited (1) Less than a second ago', '', 1, true, 2],
  ['docker', 'exited', 'Exited (130) 3 days ago', '', 130, false, 6],
  ['docker', 'exited', 'Exited (143) 2 weeks ago', '', 143, false, 6],
  ['docker', 'exited', 'Exited (255) About an hour ago', '', 255, true, 2],
  ['docker', 'paused', 'Up 6 seconds (Paused)', '', null, false, 4],
  ['docker', 'created', 'Created', '', null, false, 5],
  ['docker', 'dead', 'Dead', '', null, false, 7],
  ['docker', 'removing', 'Removal In Progress', '', null, false, 7],
  ['podman', 'running', 'Up 8 seconds ago (healthy)', 'healthy', null, false, 3],
  ['podman', 'running', 'Up 8 seconds ago (unhealthy)', 'unhealthy', null, true, 0],
  ['podman', 'running', 'Up 2 seconds ago (starting)', 'starting', null, false, 3],
  ['podman', 'running', 'Up Less than a second ago', '', null, false, 3],
  // podman restarts a crash loop under --restart always without a state of
  // its own: it lists as exited with the failing code.
  ['podman', 'exited', 'Exited (3) Less than a second ago', '', 3, true, 2],
  ['podman', 'exited', 'Exited (137) 6 seconds ago', '', 137, false, 6],
  ['podman', 'exited', 'Exited (0) 7 seconds ago', '', 0, false, 6],
  // podman keeps the last health word of a container after it stopped;
  // a stopped container runs no check.
  ['podman', 'exited', 'Exited (0) 2 minutes ago (unhealthy)', '', 0, false, 6],
  ['podman', 'exited', 'Exited (1) 2 minutes ago (unhealthy)', '', 1, true, 2],
  ['podman', 'exited', 'Exited (143) 9 seconds ago (healthy)', '', 143, false, 6],
  ['podman', 'paused', 'Paused', '', null, false, 4],
  ['podman', 'created', 'Created', '', null, false, 5],
  // Texts the list reply may carry beyond the engines' usual ones, up to
  // the 191 bytes of its status field.
  ['either', 'running', '', '', null, false, 3],
  ['either', '', '', '', null, false, 7],
  ['either', 'Running', 'UP 3 HOURS (UNHEALTHY)', 'unhealthy', null, true, 0],
  ['either', 'exited', 'Exited (1)', '', 1, true, 2],
  ['either', 'exited', 'exited', '', null, false, 6],
  ['either', 'exited', 'Exited (x) 2 seconds ago', '', null, false, 6],
  ['either', 'exited', 'Exited (99999999999) ago', '', null, false, 6],
  ['either', 'running', 'Up 3 hours, healthy', '', null, false, 3],
  ['either', 'created', 'Created (unhealthy)'.padEnd(191, '.'), 'unhealthy', null, true, 0],
];

test('health, exit code, attention and sort group of each status text', () => {
  for (const [engine, state, status, health, code, attention, group] of ROWS) {
    const what = `${engine} ${state} "${status}"`;
    assert.equal(statusHealth(status), health, what);
    assert.equal(statusExitCode(status), code, what);
    assert.equal(statusNeedsAttention(state, status), attention, what);
    assert.equal(statusSortGroup(state, status), group, what);
  }
});

test('the operations a row offers follow its state word', () => {
  const cases = [
    ['running', ['stop', 'restart']],
    ['Running', ['stop', 'restart']],
    ['paused', ['stop', 'restart']],
    ['restarting', ['stop', 'restart']],
    ['exited', ['start']],
    ['created', ['start']],
    ['dead', ['start']],
    ['removing', ['start']],
    ['', ['start']],
  ];
  for (const [state, ops] of cases) assert.deepEqual(statusOps(state), ops, state);
});
