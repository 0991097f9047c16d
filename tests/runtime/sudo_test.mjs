// The sudo route: www-data, outside the docker group, runs hullmon's
// command lines as root through deploy/sudo-docker and the rule of
// deploy/sudoers/docker, and nothing else. Against a Docker Engine of the
// test's own (scripts/sandbox.sh dockerd, its own socket), with the rule's
// -H filled in for that socket and installed as /etc/sudoers.d/RULE_NAME
// for the test's length:
//   - www-data cannot reach the engine directly;
//   - sudo -l decides, without running anything, that every command line
//     hullmon builds (taken from the program itself, run against a
//     recording runtime) is allowed, ids of the longest length included,
//     and that a longer id is refused; the same for the podman rule;
//   - a table of escapes is refused, and the engine's containers and
//     images are the same afterwards;
//   - list, logs, events, start, stop, restart and inspect work through
//     lighttpd as www-data;
//   - with HULLMON_TIMEOUT=2, a stop of a container that ignores SIGTERM
//     gives 124 and leaves no root docker process behind.
//
// Usage: node sudo_test.mjs --hullmon PATH --sandbox DIR --repo DIR
//        node sudo_test.mjs cleanup --sandbox DIR --repo DIR
// The second form is the CTest cleanup: it removes the rule and stops the
// engine after a run that was killed. Run as root; exits 77 (skip) without
// root, sudo 1.9.10 or later, or the Docker Engine's packages.

import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  AUDIT_SOCKET,
  EMPTY_STATE,
  JSON_HEAD,
  SYS_PATH,
  atExit,
  cgi,
  check,
  checkSecretKept,
  controlBody,
  eq,
  httpClient,
  inspectFormat,
  json,
  LOGS_LINES,
  logsBody,
  must,
  needDockerd,
  ok,
  opt,
  refusedControlBody,
  refusedLogsBody,
  ruleInspectArgs,
  run,
  runChecks,
  skip,
  startDockerd,
  stopDockerd,
  sleep,
  startAuditSink,
  startLighttpd,
  takeAudit,
  utcOf,
  createSamples,
  engineSays,
  projectVersion,
} from './harness.mjs';

const SANDBOX = opt('sandbox');
const REPO = opt('repo');
// Fixed, so that the cleanup test finds it; no dot, or sudo would skip it.
const RULE_FILE = '/etc/sudoers.d/hullmon-runtime-test';
const DOCKER = '/usr/bin/docker';
const WWW = { uid: 33, gid: 33 };
const SLOW = { timeout: 120000 };
const ID_MAX = 128; // hullmon's id check: 1 to 128 characters
const INSPECT_FORMAT = inspectFormat(REPO);

function removeRule() {
  fs.rmSync(RULE_FILE, { force: true });
}

if (process.argv[2] === 'cleanup') {
  removeRule();
  stopDockerd(REPO, SANDBOX);
  process.exit(0);
}

const HULLMON = opt('hullmon');

// ---------------------------------------------------------------- the rules

// The shipped rule for the system's socket, with every line pinned to
// `host` the way the rule file's comment says: -H after the command, its
// ":" escaped in the fixed lines, its "." as [.] in the regular expressions.
function pinnedRule(text, host) {
  const fixed = host.replaceAll('\\', '\\\\').replace(/[,:=]/g, (c) => '\\' + c);
  const regex = host.replace(/[.[\]()*+?{}|^$\\]/g, (c) => '[' + c + ']');
  const out = text
    .replace(/^(\s+\/usr\/bin\/docker )\^/gm, `$1^-H ${regex} `)
    .replace(/^(\s+\/usr\/bin\/docker )(?=[a-z])/gm, `$1-H ${fixed} `);
  ok(
    out.split('\n').filter((l) => l.includes('/usr/bin/docker -H') || l.includes('/usr/bin/docker ^-H')).length === 8,
    "the docker rule has eight command lines to pin, the web server's six and the recorder's two:\n" + out,
  );
  return out;
}

// sudo's version as [major, minor, patch], or null without sudo.
function sudoVersion() {
  if (!fs.existsSync('/usr/bin/sudo')) return null;
  const m = /^Sudo version (\d+)\.(\d+)\.(\d+)/m.exec(run('/usr/bin/sudo', ['-V']).out);
  return m ? m.slice(1).map(Number) : null;
}

// ---------------------------------------------------------------- processes

// Runs a command as www-data with only `env`: its output, error output and
// status.
function asWww(cmd, argv, env = { PATH: SYS_PATH }, opts = {}) {
  const r = spawnSync(cmd, argv, { encoding: 'utf8', timeout: 60000, env, ...WWW, ...opts });
  if (r.error) throw r.error;
  return { out: r.stdout, err: r.stderr, status: r.status };
}

// Root's processes of the docker client (or sudo) that name the test's
// engine: what a request through the wrapper could leave behind.
function rootClients(host) {
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let cmdline = '';
    let status = '';
    try {
      cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'latin1').replaceAll('\0', ' ').trim();
      status = fs.readFileSync(`/proc/${name}/status`, 'latin1');
    } catch {
      continue;
    }
    const uids = (/^Uid:\s+(.*)$/m.exec(status) || ['', ''])[1].split(/\s+/);
    if (cmdline.includes(host) && /(^|\/)(docker|sudo) /.test(cmdline) && uids.includes('0')) {
      found.push(name + ': ' + cmdline);
    }
  }
  return found;
}

// ---------------------------------------------------------------- main

if (process.getuid() !== 0) skip('the rule goes to /etc/sudoers.d and the engine runs as root: run the test as root');
const version = sudoVersion();
if (!version) skip('sudo is missing (tests/runtime/setup.sh installs it)');
if (version[0] * 10000 + version[1] * 100 + version[2] < 10910) {
  skip('sudo ' + version.join('.') + " is too old: the rule's regular expressions need 1.9.10 or later");
}
if (run('id', ['-u', 'www-data']).out.trim() !== String(WWW.uid)) skip('no user www-data of uid 33, as on Debian');
if (!fs.existsSync(DOCKER)) skip(DOCKER + ' is missing (tests/runtime/setup.sh installs docker.io)');
needDockerd(REPO, SANDBOX);
if (!fs.existsSync('/usr/sbin/lighttpd')) skip('lighttpd is missing (tests/runtime/setup.sh installs it)');
if (fs.existsSync(RULE_FILE)) {
  console.log(RULE_FILE + " exists: a run that was killed left it, or it is not the test's; remove it first");
  process.exit(1);
}

const HOST = startDockerd(REPO, SANDBOX);
const ROOT_ENV = { DOCKER_HOST: HOST, PATH: SYS_PATH };
const docker = (...a) => must(DOCKER, a, { ...SLOW, env: ROOT_ENV });

await runChecks('setup', async () => {
  const VERSION = projectVersion(REPO);
  // A folder www-data can enter, with copies of the program and the
  // wrapper (the checkout may sit where www-data cannot reach it).
  const stage = fs.mkdtempSync(path.join(os.tmpdir(), 'hullmon-sudo-'));
  atExit(() => fs.rmSync(stage, { recursive: true, force: true }));
  fs.chmodSync(stage, 0o755);
  const hullmon = path.join(stage, 'hullmon');
  const wrapper = path.join(stage, 'sudo-docker');
  fs.copyFileSync(HULLMON, hullmon);
  fs.copyFileSync(path.join(REPO, 'deploy', 'sudo-docker'), wrapper);
  for (const f of [hullmon, wrapper]) fs.chmodSync(f, 0o755);

  // The rule: the docker one pinned to the test's engine, and the podman
  // one as shipped; checked before it goes where a syntax error would
  // break sudo for everyone.
  const rule =
    pinnedRule(fs.readFileSync(path.join(REPO, 'deploy', 'sudoers', 'docker'), 'utf8'), HOST) +
    '\n' +
    fs.readFileSync(path.join(REPO, 'deploy', 'sudoers', 'podman'), 'utf8');
  const draft = path.join(stage, 'rule');
  fs.writeFileSync(draft, rule, { mode: 0o440 });
  must('/usr/sbin/visudo', ['-cf', draft]);
  atExit(removeRule);
  fs.copyFileSync(draft, RULE_FILE);
  fs.chmodSync(RULE_FILE, 0o440);

  await createSamples(docker);
  // A container that ignores SIGTERM: the engine's stop waits 30 s for it.
  docker(
    'run',
    '-d',
    '--name',
    'hmt-stubborn',
    '--network',
    'none',
    '--stop-timeout',
    '30',
    'localhost/hullmon-sandbox:latest',
    'sh',
    '-c',
    'trap "" TERM; while :; do sleep 1; done',
  );

  await check('sudo: www-data is not in the docker group and cannot reach the engine directly', async () => {
    eq(must('id', ['-nG', 'www-data']).trim().split(' ').includes('docker'), false, 'www-data in the docker group');
    const r = asWww(DOCKER, ['-H', HOST, 'ps', '-a']);
    ok(r.status !== 0 && /permission denied/.test(r.err), 'docker as www-data: ' + JSON.stringify(r));
  });

  // ------------------------------------------------------------ allowed lines

  // The command lines hullmon builds, from the program itself: each action
  // run against a runtime that records its arguments.
  const recDir = path.join(stage, 'rec');
  fs.mkdirSync(recDir);
  const fake = path.join(recDir, 'fake_runtime');
  fs.copyFileSync(path.join(REPO, 'tests', 'fixtures', 'fake_runtime'), fake);
  fs.chmodSync(fake, 0o755);
  const record = path.join(recDir, 'record');
  const ids = ['x', '9', '_', 'A' + 'Zz09_.-'.repeat(19).slice(0, ID_MAX - 1)];
  eq(ids[3].length, ID_MAX, "the longest id's length");
  const lines = () => {
    const text = fs.existsSync(record) ? fs.readFileSync(record, 'utf8') : '';
    fs.rmSync(record, { force: true });
    return text
      .split('\n')
      .filter(Boolean)
      .map((l) => l.replace(/^(fake_runtime|podman) /, ''));
  };
  const recordEnv = { DOCKER_BIN: fake, FAKE_RT_RECORD: record, FAKE_RT_DIR: recDir, PATH: SYS_PATH };
  // The same fake under podman's name: events takes podman's options.
  const fakePodman = path.join(recDir, 'podman');
  fs.copyFileSync(fake, fakePodman);
  fs.chmodSync(fakePodman, 0o755);
  const podmanEnv = { ...recordEnv, DOCKER_BIN: fakePodman };
  // Lines both rules allow, and the lines of each engine's events.
  const built = [];
  const builtEvents = { docker: [], podman: [] };
  cgi(hullmon, { query: 'action=list', env: recordEnv });
  built.push(...lines().sort());
  const window = '&since=1797154500&until=1797154567&timestamps=1';
  for (const id of ids) {
    cgi(hullmon, { query: 'action=logs&cid=' + id, env: recordEnv });
    cgi(hullmon, { query: 'action=logs&cid=' + id + window, env: recordEnv });
    for (const op of ['start', 'stop', 'restart']) {
      cgi(hullmon, { query: 'action=control', method: 'POST', body: `op=${op}&cid=${id}`, env: recordEnv });
    }
    cgi(hullmon, { query: 'action=inspect&cid=' + id, env: recordEnv });
    built.push(...lines());
  }
  // The rows' one inspect for many: these ids, and the most a batch takes.
  const most = Array.from({ length: 256 }, (_, i) => ids[i % ids.length]);
  for (const list of [ids, most]) {
    cgi(hullmon, { query: 'action=rows&cids=' + list.join(','), env: recordEnv });
    built.push(...lines());
  }
  for (const q of ['', ...ids.map((id) => '&cid=' + id)]) {
    cgi(hullmon, { query: 'action=events&since=604800' + q, env: recordEnv });
    builtEvents.docker.push(...lines());
    cgi(hullmon, { query: 'action=events' + q, env: podmanEnv });
    builtEvents.podman.push(...lines());
  }

  const sudoList = (cmd, args) => run('/usr/bin/sudo', ['-l', '-U', 'www-data', cmd, ...args]);
  await check(
    "sudo: every command line hullmon builds is allowed, the docker one with the engine's -H, the podman one as shipped",
    async () => {
      eq(built.length, 2 + ids.length * 6 + 2, 'command lines recorded: ' + JSON.stringify(built));
      eq(
        [builtEvents.docker.length, builtEvents.podman.length],
        [1 + ids.length, 1 + ids.length],
        'events lines: ' + JSON.stringify(builtEvents),
      );
      const onDocker = [DOCKER, ['-H', HOST]];
      const onPodman = ['/usr/bin/podman', []];
      const tried = [
        ...built.flatMap((line) => [
          [line, onDocker],
          [line, onPodman],
        ]),
        ...builtEvents.docker.map((line) => [line, onDocker]),
        ...builtEvents.podman.map((line) => [line, onPodman]),
      ];
      const got = [];
      const want = [];
      for (const [line, [cmd, pre]] of tried) {
        // The recorded line joins the arguments with blanks; '{{json .}}'
        // and inspect's template are single arguments that hold some.
        const words = line
          .replace(' {{json .}}', ' {{json\u0000.}}')
          .replace(' ' + INSPECT_FORMAT + ' ', ' \u0001 ')
          .split(' ');
        const args = [...pre, ...words.map((w) => (w === '\u0001' ? INSPECT_FORMAT : w.replace('\u0000', ' ')))];
        const r = sudoList(cmd, args);
        got.push([r.status, r.out]);
        want.push([0, [cmd, ...args].join(' ') + '\n']);
      }
      eq(got, want, "sudo -l's answers");
    },
  );

  await check('sudo: an id one longer than hullmon allows is refused by hullmon and by the rule', async () => {
    const long = ids[3] + 'x';
    const r = cgi(hullmon, { query: 'action=logs&cid=' + long, env: recordEnv });
    eq([r.head.startsWith('Status: 400 '), lines()], [true, []], "hullmon's refusal, and no command run");
    const got = [];
    for (const args of [
      ['logs', '--tail', '100', long],
      ['logs', '--tail', '100', '--since', '1', '--until', '2', '--timestamps', long],
      ['start', long],
      ['stop', long],
      ['restart', long],
      ['inspect', '--type', 'container', '--format', INSPECT_FORMAT, long],
      ['inspect', '--type', 'container', '--format', INSPECT_FORMAT, ids[0], long],
      ['inspect', '--type', 'container', '--format', INSPECT_FORMAT, ids[0], '--size'],
    ]) {
      for (const [cmd, pre] of [
        [DOCKER, ['-H', HOST]],
        ['/usr/bin/podman', []],
      ]) {
        got.push([cmd, args[0], sudoList(cmd, [...pre, ...args]).status]);
      }
    }
    eq(
      got.map((g) => g[2]),
      Array(got.length).fill(1),
      "sudo -l's status: " + JSON.stringify(got),
    );
  });

  await check("sudo: the recorder's own lines are not www-data's", async () => {
    // What hullmon --record runs besides inspect: it follows the events
    // without end and captures 50 lines before a death, as its user alone.
    const since = ['--since', '1797154500', '--filter', 'type=container'];
    const follow = (death, format) => [
      'events',
      ...since,
      ...[death, 'oom', 'health_status', 'kill', 'stop', 'restart'].flatMap((e) => ['--filter', 'event=' + e]),
      '--format',
      format,
    ];
    const capture = ['logs', '--tail', '50', '--until', '1797154567', '--timestamps', '0123456789ab'];
    const got = [
      sudoList(DOCKER, ['-H', HOST, ...follow('die', '{{json .}}')]),
      sudoList(DOCKER, ['-H', HOST, ...capture]),
      sudoList('/usr/bin/podman', follow('died', 'json')),
      sudoList('/usr/bin/podman', capture),
    ].map((r) => [r.status, r.out]);
    eq(got, Array(4).fill([1, '']), "sudo -l's answers for www-data");
  });

  // ------------------------------------------------------------ refusals

  await check(
    "sudo: escapes are refused as www-data, and the engine's containers and images stay the same",
    async () => {
      const state = () => [
        docker('ps', '-a', '--no-trunc', '--format', '{{.ID}} {{.Names}} {{.State}} {{.CreatedAt}}'),
        docker('images', '-q', '--no-trunc'),
      ];
      const before = state();
      const H = ['-H', HOST];
      const LIST = ['ps', '-a', '--format', '{{.ID}}|{{.Names}}|{{.Image}}|{{.State}}|{{.Status}}|{{.Ports}}'];
      const escapes = [
        [DOCKER, ...H, 'run', '--rm', '-v', '/:/host', 'localhost/hullmon-sandbox:latest', 'true'],
        [DOCKER, ...H, 'run', '-d', 'localhost/hullmon-sandbox:latest', 'sleep', '1000'],
        [DOCKER, ...H, 'exec', 'hmt-ctl', 'true'],
        [DOCKER, ...H, 'kill', 'hmt-ctl'],
        [DOCKER, ...H, 'rm', '-f', 'hmt-ctl'],
        [DOCKER, ...H, 'pause', 'hmt-ctl'],
        [DOCKER, ...H, 'ps', '-a', '--format', '{{.ID}}'],
        [DOCKER, ...H, 'ps', '-a', '--format', '{{json .}}'],
        [DOCKER, ...H, ...LIST, '-f', 'name=x'],
        [DOCKER, ...H, 'stats', '--format', '{{.ID}}|{{.CPUPerc}}|{{.MemUsage}}'],
        [DOCKER, ...H, 'logs', '-f', '--tail', '100', 'hmt-logs'],
        [DOCKER, ...H, 'logs', '--tail=100', 'hmt-logs'],
        [DOCKER, ...H, 'logs', '--tail', '100000', 'hmt-logs'],
        [DOCKER, ...H, 'logs', '--tail', '100', '--details', 'hmt-logs'],
        [DOCKER, ...H, 'stop', '-t', '0', 'hmt-ctl'],
        [DOCKER, ...H, 'stop', 'hmt-ctl', 'hmt-logs'],
        [DOCKER, ...H, 'stop', 'hmt/ctl'],
        [DOCKER, ...H, 'stop', '.hmt-ctl'],
        [DOCKER, ...H, 'inspect', 'hmt-ctl'],
        // The bare inspect, which the rule allowed before: every value of
        // the environment; and the template with more after it.
        [DOCKER, ...H, 'inspect', '--type', 'container', 'hmt-ctl'],
        [DOCKER, ...H, 'inspect', '--type', 'container', '--format', INSPECT_FORMAT, 'hmt-ctl', '../hmt-logs'],
        [
          DOCKER,
          ...H,
          'inspect',
          '--type',
          'container',
          '--format',
          INSPECT_FORMAT,
          'hmt-ctl',
          '--format',
          '{{.Config.Env}}',
        ],
        [DOCKER, ...H, 'inspect', '--type', 'container', '--format', INSPECT_FORMAT + ' ', 'hmt-ctl'],
        ['/usr/bin/podman', 'inspect', '--type', 'container', 'hmt-ctl'],
        [DOCKER, ...H, 'inspect', '--type', 'image', 'localhost/hullmon-sandbox:latest'],
        [DOCKER, ...H, 'inspect', '--type', 'volume', 'hmt-ctl'],
        [DOCKER, ...H, 'inspect', '--type=container', 'hmt-ctl'],
        [DOCKER, ...H, 'inspect', '--type', 'container', '--format', '{{.Config.Env}}', 'hmt-ctl'],
        [DOCKER, ...H, 'inspect', '--type', 'container', '-f', '{{json .}}', 'hmt-ctl'],
        [DOCKER, ...H, 'inspect', '--type', 'container', '--size', 'hmt-ctl'],
        [DOCKER, ...H, 'inspect', '--type', 'container', 'hmt-ctl', 'hmt-logs', '--size'],
        [DOCKER, ...H, 'inspect', '--type', 'container', '../hmt-ctl'],
        [DOCKER, ...H, 'container', 'inspect', 'hmt-ctl'],
        ['/usr/bin/podman', 'inspect', '--type', 'container', '--format', '{{.Config.Env}}', 'hmt-ctl'],
        ['/usr/bin/podman', 'inspect', '--type', 'image', 'hmt-ctl'],
        ['/usr/bin/podman', 'inspect', 'hmt-ctl'],
        [DOCKER, ...H, 'stop', '-hmt-ctl'],
        [DOCKER, ...H, 'restart', '--time=0', 'hmt-ctl'],
        [DOCKER, ...H, 'logs', '--tail', '100', '--since', '10m', 'hmt-logs'],
        [DOCKER, ...H, 'logs', '--tail', '100', '--timestamps', '--since', '1', 'hmt-logs'],
        [DOCKER, ...H, 'logs', '--tail', '100', '--since', '1', '--follow', 'hmt-logs'],
        [DOCKER, ...H, 'events'],
        [DOCKER, ...H, 'events', '--since', '1', '--filter', 'type=container', '--format', '{{json .}}'],
        [DOCKER, ...H, 'events', '--since', '1', '--until', '2', '--filter', 'type=image', '--format', '{{json .}}'],
        [DOCKER, ...H, 'events', '--since', '1', '--until', '2', '--filter', 'type=container', '--format', '{{.ID}}'],
        [
          DOCKER,
          ...H,
          'events',
          '--since',
          '1',
          '--until',
          '2',
          '--filter',
          'type=container',
          '--filter',
          'container=-x',
          '--format',
          '{{json .}}',
        ],
        [
          DOCKER,
          ...H,
          'events',
          '--since',
          '1',
          '--until',
          '2',
          '--filter',
          'type=container',
          '--format',
          '{{json .}}',
          'x',
        ],
        ['/usr/bin/podman', 'events', '--since', '1', '--filter', 'type=container', '--format', 'json'],
        [
          '/usr/bin/podman',
          'events',
          '--since',
          '1',
          '--stream=true',
          '--filter',
          'type=container',
          '--format',
          'json',
        ],
        [
          '/usr/bin/podman',
          'events',
          '--since',
          '1',
          '--stream=false',
          '--filter',
          'type=container',
          '--format',
          '{{.Name}}',
        ],
        [DOCKER, ...LIST],
        [DOCKER, '-H', 'unix:///var/run/docker.sock', ...LIST],
        [DOCKER, '-H', 'tcp://127.0.0.1:2375', 'stop', 'hmt-ctl'],
        [DOCKER, '-H', 'ssh://root@localhost', 'stop', 'hmt-ctl'],
        [DOCKER, '--host', HOST, 'stop', 'hmt-ctl'],
        [DOCKER, '-H', HOST, '-H', HOST, 'stop', 'hmt-ctl'],
        ['/usr/local/bin/docker', ...H, 'stop', 'hmt-ctl'],
        ['/bin/sh', '-c', 'id'],
        ['-E', DOCKER, ...H, ...LIST],
        ['-u', 'nobody', DOCKER, ...H, ...LIST],
        ['-g', 'docker', DOCKER, ...H, ...LIST],
        ['-s', DOCKER, ...H, ...LIST],
        ['-i', DOCKER, ...H, ...LIST],
        ['-D', '/', DOCKER, ...H, ...LIST],
        ['-R', '/', DOCKER, ...H, ...LIST],
        ['DOCKER_CONFIG=/tmp', DOCKER, ...H, ...LIST],
        ['-e', '/etc/shadow'],
      ];
      const got = [];
      for (const argv of escapes) {
        const r = asWww('/usr/bin/sudo', ['-n', ...argv]);
        // sudo's own refusal: status 1, its message, nothing on standard output.
        const refused = r.status === 1 && r.out === '' && /^(sudo: |Sorry, user www-data )/.test(r.err);
        got.push(refused ? 'refused' : JSON.stringify([argv, r]));
      }
      eq(got, Array(escapes.length).fill('refused'), 'escapes');
      eq(state(), before, 'containers and images');
    },
  );

  // ------------------------------------------------------------ through lighttpd

  const PASSWORD = 'sudo pw+1';
  await startAuditSink();
  const server = await startLighttpd(
    hullmon,
    REPO,
    { KELM_PASSWORD: PASSWORD, DOCKER_BIN: wrapper, DOCKER_HOST: HOST, PATH: SYS_PATH },
    undefined,
    { name: 'www-data', ...WWW },
  );
  const http = httpClient(server.base);
  const auth = { 'X-Kelm-Password': PASSWORD };
  const get = (q) => http('/hullmon?' + q, { headers: auth });
  const post = (q, body) =>
    http('/hullmon?' + q, {
      method: 'POST',
      body,
      headers: { ...auth, 'Content-Type': 'application/x-www-form-urlencoded' },
    });
  const runtime = { available: true, bin: wrapper, label: 'custom' };

  await check('sudo route through lighttpd: hullmon runs as www-data, its runtime the wrapper', async () => {
    const r = await get('action=info');
    eq([r.head, json(r.body).runtime], [JSON_HEAD, runtime], 'reply');
    const uid = /^Uid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${server.pid}/status`, 'utf8'))[1];
    eq(uid, '33', "lighttpd's user");
  });

  await check(
    "sudo route through lighttpd: list is root's docker's listing, as hullmon run as root directly gives it",
    async () => {
      const r = await get('action=list');
      eq(r.head, JSON_HEAD, 'head');
      const got = json(r.body);
      const want = json(cgi(hullmon, { query: 'action=list', env: ROOT_ENV, timeout: 120000 }).body);
      // What changes from one second to the next comes from the reply, once
      // its form is checked: the time, status durations, CPU and memory.
      want.runtime = runtime;
      want.utc = utcOf(r.body);
      const byName = (a, b) => (a.name < b.name ? -1 : 1);
      got.containers.sort(byName);
      want.containers.sort(byName);
      const shape = (t) => t.replace(/^(Up|Exited \(\d+\)) .*?( ago)?( \(Paused\))?$/, '$1 ...$2$3');
      want.containers.forEach((w, i) => {
        const c = got.containers[i] || {};
        if (shape(c.status || '') === shape(w.status)) w.status = c.status;
        for (const f of ['cpu', 'mem']) {
          if (w[f] !== '' && (f === 'cpu' ? /^\d+\.\d\d%$/.test(c[f]) : /^\S+ \/ \S+$/.test(c[f]))) w[f] = c[f];
        }
      });
      eq(got, want, 'list');
      eq(got.summary, { total: 7, running: 3, exited: 2, paused: 1, other: 1 }, 'summary');
    },
  );

  await check("sudo route through lighttpd: logs, and the daemon's own refusal for a missing container", async () => {
    let r = await get('action=logs&cid=hmt-logs');
    eq([r.head, r.body], [JSON_HEAD, logsBody('hmt-logs', LOGS_LINES)], 'hmt-logs');
    r = await get('action=logs&cid=hmt-nosuch');
    const e = engineSays(ROOT_ENV, `'${DOCKER}' logs --tail 100 hmt-nosuch`);
    ok(e.status !== 0 && /No such container/.test(e.text), 'the engine refuses: ' + JSON.stringify(e));
    eq([r.head, r.body], ['Status: 409 Conflict\r\n' + JSON_HEAD, refusedLogsBody('hmt-nosuch', e)], 'hmt-nosuch');
  });

  await check(
    "sudo route through lighttpd: inspect gives the container's details, its environment as names only",
    async () => {
      const id = docker(
        'create',
        '--name',
        'hmt-secret',
        '--network',
        'none',
        '-e',
        'SECRET=hunter2-sudo-route',
        '-e',
        'MODE=test',
        'localhost/hullmon-sandbox:latest',
        'true',
      ).trim();
      const r = await get('action=inspect&cid=hmt-secret');
      eq(r.head, JSON_HEAD, 'head');
      const got = json(r.body);
      eq(
        [
          got.ok,
          got.action,
          got.cid,
          got.details.name,
          got.details.id,
          got.details.state.status,
          // The engine keeps the variables in an order of its own (Docker
          // Engine 20.10 gave MODE first): the names are what counts.
          [...got.details.env_names].sort(),
        ],
        [true, 'inspect', 'hmt-secret', 'hmt-secret', id, 'created', ['MODE', 'SECRET']],
        'reply',
      );
      ok(!r.body.includes('hunter2'), "the secret's value in the reply: " + r.body);
      // What the rule hands any www-data process: its own inspect line, as
      // the rule file spells it, through sudo to root's docker.
      const args = ruleInspectArgs(
        fs.readFileSync(path.join(REPO, 'deploy', 'sudoers', 'docker'), 'utf8'),
        'hmt-secret',
      );
      eq(args[4], INSPECT_FORMAT, "the rule's template against hullmon's");
      const direct = asWww('/usr/bin/sudo', ['-n', DOCKER, '-H', HOST, ...args]);
      checkSecretKept({ ...direct, all: direct.out + direct.err }, 'hunter2-sudo-route', 'hmt-secret');
    },
  );

  const inspect = (what, name) => docker('inspect', '--format', what, name).trim();
  for (const [op, state] of [
    ['stop', 'exited'],
    ['start', 'running'],
    ['restart', 'running'],
  ]) {
    await check(
      "sudo route through lighttpd: events gives the engine's container events of the last hour",
      async () => {
        const r = await get('action=events&since=3600');
        eq(r.head, JSON_HEAD, 'head');
        const got = json(r.body);
        eq([got.ok, got.action, got.more, got.skipped], [true, 'events', false, 0], 'reply: ' + r.body.slice(0, 400));
        ok(
          got.events.some((e) => e.name === 'hmt-logs' && e.action === 'start' && e.id.length === 12),
          'the start of hmt-logs among: ' + r.body.slice(0, 400),
        );
        const one = json((await get('action=events&cid=hmt-logs')).body);
        eq(
          [one.ok, [...new Set(one.events.map((e) => e.name))]],
          [true, ['hmt-logs']],
          'one container: ' + JSON.stringify(one).slice(0, 400),
        );
      },
    );

    await check(
      `sudo route through lighttpd: control ${op} runs, the engine shows the container ${state}`,
      async () => {
        const before = inspect('{{.State.StartedAt}}', 'hmt-ctl');
        await takeAudit();
        const r = await post('action=control', `op=${op}&cid=hmt-ctl`);
        eq([r.head, r.body], [JSON_HEAD, controlBody(op, 'hmt-ctl', r.body)], 'reply');
        eq(inspect('{{.State.Status}}', 'hmt-ctl'), state, 'state in the engine');
        if (op !== 'stop')
          ok(inspect('{{.State.StartedAt}}', 'hmt-ctl') !== before, op + ' did not start the container anew');
        // The record of it, from hullmon as www-data, in this run's log.
        eq(
          await takeAudit(1),
          [`<85>hullmon[PID]: control op=${op} cid=hmt-ctl exit=0 from=127.0.0.1`],
          'the audit line',
        );
      },
    );
  }

  // ------------------------------------------------------------ the deadline

  await check(
    'sudo route: with HULLMON_TIMEOUT=2 a stop of a container that ignores SIGTERM gives 124, and no root docker is left',
    async () => {
      const input = 'op=stop&cid=hmt-stubborn';
      const env = {
        QUERY_STRING: 'action=control',
        REQUEST_METHOD: 'POST',
        CONTENT_LENGTH: String(input.length),
        DOCKER_BIN: wrapper,
        DOCKER_HOST: HOST,
        PATH: SYS_PATH,
        HULLMON_TIMEOUT: '2',
        HULLMON_LOG_SOCKET: AUDIT_SOCKET,
        HULLMON_STATE_DIR: EMPTY_STATE,
      };
      const r = asWww(hullmon, [], env, { input });
      eq([r.status, r.err], [0, ''], "hullmon's exit status and error output");
      const body = r.out.slice(r.out.indexOf('\r\n\r\n') + 4);
      eq(
        r.out,
        'Status: 409 Conflict\r\n' +
          JSON_HEAD +
          refusedControlBody('stop', 'hmt-stubborn', { status: 124, text: 'hullmon: timed out after 2 s\n' }, body),
        'reply',
      );
      // hullmon has ended, and with it everything it started.
      eq(rootClients(HOST), [], "root's docker or sudo processes naming the engine");
    },
  );
});
