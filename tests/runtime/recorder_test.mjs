// hullmon --record against a real Docker Engine (Debian's dockerd, started
// for this test alone by scripts/sandbox.sh, through the real docker
// client): a death the engine forgets (pushed out of its 256 events by
// health checks, its container removed, the engine restarted) comes back
// through events and logs from the record; a recorder killed with SIGKILL
// and started again records each death once; the system log gets one line
// per death, none for passing checks, one for a crash loop.
//
// The part podman does the same where it applies to podman 4.3: a death
// and its lines back after its container is removed, a killed recorder's
// gap filled from podman's own event log, each death once, and a check
// that turns unhealthy (run by `podman healthcheck run`, as no systemd
// runs its timers here) said once.
//
// Usage: node recorder_test.mjs [podman] --hullmon PATH --log-sink PATH --sandbox DIR --repo DIR
// The engine, the recorder and the record's folder are removed at the end,
// also when a check fails; runtime/recorder-cleanup and
// runtime/recorder-podman-cleanup stop what a killed run left.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  AUDIT_SOCKET,
  must,
  IMAGE,
  JSON_HEAD,
  SYS_PATH,
  atExit,
  cgiAccess,
  check,
  eq,
  needDockerd,
  ok,
  opt,
  run,
  runChecks,
  sleep,
  startAuditSink,
  startDockerd,
  stopDockerd,
  takeAudit,
} from './harness.mjs';

const PART = process.argv[2] === 'podman' ? 'podman' : 'docker';
const HULLMON = opt('hullmon');
const SANDBOX = opt('sandbox');
const REPO = opt('repo');
const DOCKER_CLIENT = '/usr/bin/docker';
// The engine keeps this many events; the test pushes a death out of them.
const ENGINE_EVENTS = 256;

let env = null; // the docker client's and hullmon's environment
const STATE = fs.mkdtempSync(path.join(os.tmpdir(), 'hullmon-record-'));
atExit(() => fs.rmSync(STATE, { recursive: true, force: true }));

function docker(...a) {
  const r = run(PART === 'podman' ? path.join(SANDBOX, 'bin', 'podman') : DOCKER_CLIENT, a, { env, timeout: 120000 });
  if (r.status !== 0) throw new Error('docker ' + a.join(' ') + ' failed (' + r.status + '): ' + r.all);
  return r.out;
}

// Waits (0.2 s steps, `seconds` at most) until done() gives a true value,
// and returns it.
async function until(what, seconds, done) {
  for (let i = 0; i < seconds * 5; i++) {
    const v = done();
    if (v) return v;
    await sleep(200);
  }
  throw new Error('waited ' + seconds + ' s in vain: ' + what);
}

// ---------------------------------------------------------------- the recorder

let recorder = null;
function startRecorder() {
  const child = spawn(HULLMON, ['--record'], {
    env: { ...env, HULLMON_STATE_DIR: STATE, HULLMON_LOG_SOCKET: AUDIT_SOCKET, HULLMON_TIMEOUT: '30' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const r = { child, err: '', exited: null };
  child.stderr.on('data', (d) => (r.err += d));
  child.on('exit', (code, signal) => (r.exited = { code, signal }));
  recorder = r;
  return r;
}
// The process group of the recorder's events command, read before the
// recorder goes: a recorder killed outright cannot end it.
function eventsGroup(r) {
  const children = fs.readFileSync(`/proc/${r.child.pid}/task/${r.child.pid}/children`, 'utf8').trim();
  return children ? Number(children.split(' ')[0]) : 0;
}
async function stopRecorder(r, signal = 'SIGTERM') {
  if (r.exited) return r.exited;
  r.child.kill(signal);
  return until('the recorder to end', 30, () => r.exited);
}
atExit(() => {
  if (recorder && !recorder.exited) recorder.child.kill('SIGKILL');
});

function recordLines(file) {
  const p = path.join(STATE, file);
  return fs.existsSync(p)
    ? fs
        .readFileSync(p, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((l) => JSON.parse(l))
    : [];
}
const recordedDeaths = (name) => recordLines('events.jsonl').filter((e) => e.name === name && e.action === 'die');
// The record's entries of one death (by its container's id): podman's event
// log outlives a sandbox's containers, so a name may have died before.
const recordedOf = (death) => recordLines('events.jsonl').filter((e) => e.id === death.id && e.action === 'die');

// The recorder's lines about containers in the system log so far, once
// there are at least `count` (10 s at most: a death is said once it has
// settled, 2 s after it came).
const said = [];
async function containerLines(count) {
  for (let i = 0; i < 50; i++) {
    said.push(...(await takeAudit()));
    const lines = said.filter((l) => l.includes(': container '));
    if (lines.length >= count) return lines;
    await sleep(200);
  }
  return said.filter((l) => l.includes(': container '));
}

// ---------------------------------------------------------------- the engine's own word

// podman's own event lines of `cid` over the last `since` seconds, oldest
// first, as JSON.
function podmanLog(cid, since) {
  const now = Math.floor(Date.now() / 1000);
  const args = ['events', '--since', String(now - since), '--stream=false', '--filter', 'type=container'];
  const out = docker(...args, '--filter', 'container=' + cid, '--format', 'json');
  return out
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l));
}

// podman's own events of `cid` over the last `since` seconds, read from
// its event log as the events reply words them (died as die, remove as
// destroy, exec events and repeated health left out), newest first.
function podmanEvents(cid, since) {
  const lastHealth = {};
  return podmanLog(cid, since)
    .filter((e) => !e.Status.startsWith('exec'))
    .filter((e) => {
      if (e.Status !== 'health_status') return true;
      const repeated = lastHealth[e.ID] === e.health_status;
      lastHealth[e.ID] = e.health_status;
      return !repeated;
    })
    .map((e) => {
      const action = { died: 'die', remove: 'destroy' }[e.Status] || e.Status.split(':')[0];
      const ev = { time: new Date(Date.parse(e.Time)).toISOString(), id: e.ID.slice(0, 12), name: e.Name, action };
      if (action === 'die' && e.ContainerExitCode !== undefined) ev.exit_code = e.ContainerExitCode;
      if (action === 'health_status') ev.health = e.health_status;
      return ev;
    })
    .reverse();
}

// The engine's events of `cid` over the last `since` seconds, as the
// events reply words them (times to the millisecond, ids of 12, actions
// cut at a colon, exec events left out), newest first.
function engineEvents(cid, since) {
  if (PART === 'podman') return podmanEvents(cid, since);
  const now = Math.floor(Date.now() / 1000);
  const out = docker(
    'events',
    '--since',
    String(now - since),
    '--until',
    String(now),
    '--filter',
    'type=container',
    '--filter',
    'container=' + cid,
    '--format',
    '{{json .}}',
  );
  return out
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l))
    .filter((e) => !e.Action.startsWith('exec_'))
    .map((e) => {
      const ms = BigInt(e.timeNano) / 1000000n;
      const ev = {
        time: new Date(Number(ms)).toISOString(),
        id: e.Actor.ID.slice(0, 12),
        name: e.Actor.Attributes.name,
        action: e.Action.split(':')[0],
      };
      if (ev.action === 'die') ev.exit_code = Number(e.Actor.Attributes.exitCode);
      if (ev.action === 'health_status') ev.health = e.Action.split(': ')[1];
      return ev;
    })
    .reverse();
}

// A container of the test that runs `script` once and dies; returns its
// death as the engine reports it (id, time) once it is over.
async function dies(name, script) {
  docker('run', '-d', '--name', name, '--network', 'none', IMAGE, 'sh', '-c', script);
  // podman says "stopped" of a container whose process ended on its own.
  await until(name + ' to end', 60, () =>
    ['exited', 'stopped'].includes(docker('inspect', '--format', '{{.State.Status}}', name).trim()),
  );
  const death = await until(name + "'s death among the engine's events", 30, () =>
    engineEvents(name, 120).find((e) => e.action === 'die'),
  );
  return death;
}

const eventsBody = (reply, events) =>
  JSON.stringify({
    ok: true,
    action: 'events',
    since: JSON.parse(reply.body).since,
    until: JSON.parse(reply.body).until,
    events,
    more: false,
    skipped: 0,
    recorder: true,
  }) + '\n';

// ---------------------------------------------------------------- the checks

// podman: the sandbox's podman, through its wrapper, as DOCKER_BIN.
async function partPodman() {
  const podman = path.join(SANDBOX, 'bin', 'podman');
  const sandboxSh = path.join(REPO, 'scripts', 'sandbox.sh');
  // A sandbox of its own, made afresh: podman's event log outlives its
  // containers, and this test's deaths must be the log's only ones.
  const purge = () => run(sandboxSh, ['-d', SANDBOX, 'purge'], { timeout: 120000 });
  purge();
  atExit(purge);
  must(sandboxSh, ['-d', SANDBOX, 'prepare'], { stdio: ['ignore', 'pipe', 'pipe'], timeout: 300000 });
  env = { DOCKER_BIN: podman, PATH: SYS_PATH };
  await startAuditSink();
  let r = startRecorder();
  const { get } = cgiAccess(HULLMON, { ...env, HULLMON_STATE_DIR: STATE });
  const one = await dies('hmp-one', 'echo "before 1"; echo "before 2"; exit 3');
  const oneUntil = Math.floor(Date.parse(one.time) / 1000) + 1;

  await check('podman: a death and its lines come back after its container is removed', async () => {
    await until('the death in the record', 30, () => recordedOf(one).length === 1);
    eq((await containerLines(1)).length, 1, 'lines said so far');
    docker('rm', '-f', 'hmp-one');
    // podman's event log still holds the death: it comes once.
    const events = get('action=events&cid=hmp-one');
    eq(events.head, JSON_HEAD, 'events head');
    eq(events.body, eventsBody(events, engineEvents('hmp-one', 86400)), 'events body');
    const logs = get('action=logs&cid=hmp-one&until=' + oneUntil);
    eq(
      logs.body,
      JSON.stringify({
        ok: true,
        action: 'logs',
        cid: 'hmp-one',
        tail: 100,
        exit_code: 0,
        lines: ['before 1', 'before 2'],
        text: 'before 1\nbefore 2\n',
        recorded: true,
      }) + '\n',
      'logs body',
    );
  });

  await check("podman: a killed recorder's gap is filled from podman's event log, each death once", async () => {
    const group = eventsGroup(r);
    await stopRecorder(r, 'SIGKILL');
    if (group) process.kill(-group, 'SIGKILL');
    const two = await dies('hmp-two', 'exit 4');
    r = startRecorder();
    await until('the death of the gap in the record', 60, () => recordedOf(two).length === 1);
    eq([recordedOf(one).length, recordedOf(two).length], [1, 1], 'each death in the record');
    eq(
      (await containerLines(2)).sort(),
      [
        `<28>hullmon[PID]: container hmp-one (${one.id}) died with exit code 3`,
        `<28>hullmon[PID]: container hmp-two (${two.id}) died with exit code 4`,
      ].sort(),
      'the lines in the system log',
    );
    eq(await stopRecorder(r), { code: 0, signal: null }, 'how the recorder ended at SIGTERM');
    docker('rm', '-f', 'hmp-two');
  });

  // podman 4.3 runs checks from systemd timers, which this machine may
  // lack: `podman healthcheck run` runs one at once, as a timer would.
  await check('podman: a check that fails its retries is said once, passing checks never', async () => {
    if (!r.exited) await stopRecorder(r);
    r = startRecorder();
    const sick = ['--health-cmd', 'echo db down; exit 1', '--health-retries', '2', '--health-interval', '1h'];
    const fine = ['--health-cmd', 'true', '--health-interval', '1h'];
    const loop = ['sh', '-c', 'trap "exit 0" TERM; while :; do sleep 1; done'];
    try {
      docker('run', '-d', '--name', 'hmp-sick', '--network', 'none', ...sick, IMAGE, ...loop);
      docker('run', '-d', '--name', 'hmp-fine', '--network', 'none', ...fine, IMAGE, ...loop);
      for (let i = 0; i < 2; i++) {
        eq(run(podman, ['healthcheck', 'run', 'hmp-sick'], { env }).status, 1, 'a failed check');
        eq(run(podman, ['healthcheck', 'run', 'hmp-fine'], { env }).status, 0, 'a passing check');
      }
      eq(docker('inspect', '--format', '{{.State.Health.Status}}', 'hmp-sick').trim(), 'unhealthy', "podman's word");
      const turned = await until('the change to unhealthy in the record', 30, () =>
        recordLines('events.jsonl').find((e) => e.name === 'hmp-sick' && e.health === 'unhealthy'),
      );
      // What the checks end with: the change is at the second failure's end.
      const ended = podmanLog('hmp-sick', 3600).filter((e) => e.Status === 'exec_died');
      eq(ended.length, 2, "the checks' ends in podman's log");
      const at = ended[1];
      // Said at once; a death would wait 2 s: nothing else may come.
      await containerLines(3);
      await sleep(2500);
      eq(
        (await containerLines(3)).filter((l) => l.includes('hmp-sick') || l.includes('hmp-fine')),
        [`<28>hullmon[PID]: container hmp-sick (${turned.id}) is unhealthy: db down`],
        'the lines in the system log',
      );
      const events = get('action=events&cid=hmp-sick');
      eq(events.head, JSON_HEAD, 'events head');
      const recorded = {
        time: new Date(Date.parse(at.Time)).toISOString(),
        id: at.ID.slice(0, 12),
        name: 'hmp-sick',
        action: 'health_status',
        health: 'unhealthy',
        recorded: true,
      };
      const expected = [...podmanEvents('hmp-sick', 86400), recorded].sort((a, b) =>
        a.time < b.time ? 1 : a.time > b.time ? -1 : 0,
      );
      eq(events.body, eventsBody(events, expected), 'events body');
      eq(await stopRecorder(r), { code: 0, signal: null }, 'how the recorder ended at SIGTERM');
    } finally {
      run(podman, ['rm', '-f', 'hmp-sick', 'hmp-fine'], { env, timeout: 120000 });
    }
  });
}

if (PART === 'podman') {
  await runChecks('setup', partPodman);
}

if (PART === 'docker') needDockerd(REPO, SANDBOX);
if (PART === 'docker') env = { DOCKER_HOST: startDockerd(REPO, SANDBOX), PATH: SYS_PATH };

if (PART === 'docker')
  await runChecks('setup', async () => {
    await startAuditSink();
    let r = startRecorder();
    const { get } = cgiAccess(HULLMON, { ...env, HULLMON_STATE_DIR: STATE });
    const one = await dies('hmr-one', 'echo "before 1"; echo "before 2"; exit 3');
    const recordedOne = { ...one, recorded: true };
    const oneUntil = Math.floor(Date.parse(one.time) / 1000) + 1;
    const linesReply =
      JSON.stringify({
        ok: true,
        action: 'logs',
        cid: 'hmr-one',
        tail: 100,
        exit_code: 0,
        lines: ['before 1', 'before 2'],
        text: 'before 1\nbefore 2\n',
        recorded: true,
      }) + '\n';

    await check('docker engine: the recorder records a death and the lines before it at once', async () => {
      await until('the death in the record', 30, () => recordedDeaths('hmr-one').length === 1);
      const [capture] = recordLines('lines.jsonl').filter((c) => c.name === 'hmr-one');
      eq(capture.until, oneUntil, "the capture's window");
      eq(
        capture.text.split('\n').map((l) => l.replace(/^\S+ /, '')),
        ['before 1', 'before 2', ''],
        'the lines, each after its timestamp',
      );
    });

    await check(
      "docker engine: a death pushed out of the engine's events, its container removed, comes back",
      async () => {
        // A health check every 50 ms is three exec events each: the engine's
        // window of 256 soon holds nothing else.
        docker(
          'run',
          '-d',
          '--name',
          'hmr-busy',
          '--network',
          'none',
          '--health-cmd',
          'true',
          '--health-interval',
          '50ms',
          IMAGE,
          'sh',
          '-c',
          'trap "exit 0" TERM; while :; do sleep 1; done',
        );
        await until("the death to leave the engine's events", 400, () => {
          const all = docker(
            'events',
            '--since',
            '0',
            '--until',
            String(Math.floor(Date.now() / 1000)),
            '--format',
            '{{.Action}}',
          );
          const lines = all.split('\n').filter(Boolean);
          return lines.length >= ENGINE_EVENTS && !engineEvents('hmr-one', 3600).some((e) => e.action === 'die');
        });
        docker('rm', '-f', 'hmr-one');
        const events = get('action=events&cid=hmr-one');
        eq(events.head, JSON_HEAD, 'events head');
        eq(events.body, eventsBody(events, [...engineEvents('hmr-one', 86400), recordedOne]), 'events body');
        const logs = get('action=logs&cid=hmr-one&until=' + oneUntil);
        eq(logs.head, JSON_HEAD, 'logs head');
        eq(logs.body, linesReply, 'logs body');
      },
    );

    let two = null;
    await check('docker engine: the same after an engine restart, which the recorder follows again', async () => {
      stopDockerd(REPO, SANDBOX);
      env.DOCKER_HOST = startDockerd(REPO, SANDBOX);
      eq(engineEvents('hmr-one', 86400), [], "the restarted engine's events of hmr-one");
      // A death after the restart is recorded: the recorder follows the new
      // engine (after a pause of at most 30 s).
      two = await dies('hmr-two', 'exit 4');
      await until('the new death in the record', 90, () => recordedDeaths('hmr-two').length === 1);
      eq((await containerLines(2)).length, 2, 'lines said so far');
      const events = get('action=events&cid=hmr-one');
      eq(events.body, eventsBody(events, [recordedOne]), 'events body');
      eq(get('action=logs&cid=hmr-one&until=' + oneUntil).body, linesReply, 'logs body');
    });

    await check('docker engine: a recorder killed and started again records each death once', async () => {
      const group = eventsGroup(r);
      eq((await stopRecorder(r, 'SIGKILL')).signal, 'SIGKILL', 'how the recorder ended');
      if (group) process.kill(-group, 'SIGKILL');
      // A death while no recorder runs: the next one asks the engine for it.
      await dies('hmr-three', 'exit 5');
      r = startRecorder();
      await until('the death of the gap in the record', 60, () => recordedDeaths('hmr-three').length === 1);
      // The engine still holds hmr-two's death, which the record has: it
      // comes once.
      const events = get('action=events&cid=hmr-two');
      eq(events.body, eventsBody(events, engineEvents('hmr-two', 86400)), 'events body');
      ok(
        engineEvents('hmr-two', 86400).some((e) => e.action === 'die' && e.time === two.time),
        'the death',
      );
      for (const name of ['hmr-one', 'hmr-two', 'hmr-three'])
        eq(recordedDeaths(name).length, 1, name + "'s deaths in the record");
    });

    await check(
      'docker engine: one line per death and change to unhealthy, none for passing checks, one for a crash loop',
      async () => {
        // A check that fails: its change to unhealthy is said with what it
        // printed last, read through the inspect template.
        docker(
          'run',
          '-d',
          '--name',
          'hmr-sick',
          '--network',
          'none',
          '--health-cmd',
          'echo db down; exit 1',
          '--health-interval',
          '1s',
          '--health-retries',
          '1',
          IMAGE,
          'sh',
          '-c',
          'trap "exit 0" TERM; while :; do sleep 1; done',
        );
        await until('hmr-sick to turn unhealthy', 60, () =>
          recordLines('events.jsonl').some((e) => e.name === 'hmr-sick' && e.health === 'unhealthy'),
        );
        docker(
          'run',
          '-d',
          '--name',
          'hmr-loop',
          '--network',
          'none',
          '--restart',
          'always',
          IMAGE,
          'sh',
          '-c',
          'exit 2',
        );
        await until('three deaths of the loop in the record', 60, () => recordedDeaths('hmr-loop').length >= 3);
        // A death is said once it settled (2 s).
        await sleep(3000);
        docker('rm', '-f', 'hmr-loop', 'hmr-sick');
        await sleep(3000);
        // In any order: the loop's first death is said as soon as its second
        // comes, which may be before the gap's death has settled.
        const lines = (await containerLines(5)).sort();
        const sick = recordLines('events.jsonl').find((e) => e.name === 'hmr-sick').id;
        const id = (name) => recordedDeaths(name)[0].id;
        eq(
          lines,
          [
            `<28>hullmon[PID]: container hmr-one (${id('hmr-one')}) died with exit code 3`,
            `<28>hullmon[PID]: container hmr-two (${id('hmr-two')}) died with exit code 4`,
            `<28>hullmon[PID]: container hmr-three (${id('hmr-three')}) died with exit code 5`,
            `<28>hullmon[PID]: container hmr-loop (${id('hmr-loop')}) died with exit code 2`,
            `<28>hullmon[PID]: container hmr-sick (${sick}) is unhealthy: db down`,
          ].sort(),
          'the lines in the system log',
        );
      },
    );

    await check('docker engine: the recorder ends at SIGTERM with exit status 0, leaving nothing behind', async () => {
      const group = eventsGroup(r);
      ok(group > 0, 'the recorder follows the engine');
      eq(await stopRecorder(r), { code: 0, signal: null }, 'how the recorder ended');
      let gone = false;
      try {
        process.kill(-group, 0);
      } catch {
        gone = true;
      }
      ok(gone, 'its events command is gone');
    });
  });
