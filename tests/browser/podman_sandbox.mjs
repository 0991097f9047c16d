// The browser tests' way into the real-engine tests' podman sandbox
// (scripts/sandbox.sh): where it is, whether it can run here, its podman,
// and the containers a test makes in it and removes again. The script, the
// image and the looping script serve the sandbox's Docker Engine too.
//
// Inputs (environment): SANDBOX_DIR, the sandbox folder (by default
// build/sandbox). Importing this module does nothing; a test calls
// needSandbox() before it imports ./harness.mjs, so that the sandbox's
// reasons to skip come first.

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const SANDBOX_SH = path.join(REPO, 'scripts', 'sandbox.sh');
export const SANDBOX = path.resolve(process.env.SANDBOX_DIR || path.join(REPO, 'build', 'sandbox'));
export const PODMAN = path.join(SANDBOX, 'bin', 'podman'); // the sandbox's wrapper
// The busybox image scripts/sandbox.sh builds, in podman and in dockerd.
export const IMAGE = 'localhost/hullmon-sandbox:latest';
// A container's script that runs until it is stopped, and then ends at once.
export const LOOP = 'trap "exit 0" TERM; while :; do sleep 1; done';

/**
 * Ends the test as skipped (CTest's skip code 77) where the sandbox cannot
 * run here: not root, or podman or runc missing.
 */
export function needSandbox() {
  const skip = (why) => {
    console.log(`# SKIP ${why}`);
    process.exit(77);
  };
  const anyOf = (...files) => files.some((f) => fs.existsSync(f));
  if (process.getuid() !== 0) skip('the podman sandbox needs root');
  if (!anyOf('/usr/bin/podman')) skip('podman is missing (tests/runtime/setup.sh installs it)');
  if (!anyOf('/usr/sbin/runc', '/usr/bin/runc')) skip('runc is missing (tests/runtime/setup.sh installs it)');
}

/** Runs the sandbox's podman; its output, trimmed. A failure throws. */
export function podman(...args) {
  // From the sandbox folder: podman's conmon leaves a file named "oom" in
  // its working folder when a memory kill comes.
  const r = spawnSync(PODMAN, args, { encoding: 'utf8', timeout: 60000, cwd: SANDBOX });
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`podman ${args.join(' ')} failed (${r.status}): ${r.stdout}${r.stderr}`);
  return r.stdout.trim();
}

/**
 * Starts the container `name`, detached, with no network and a 3 s stop
 * timeout; `opts`: more options, then the image and its command.
 */
export const runContainer = (name, ...opts) =>
  podman(
    'run',
    '-d',
    '--name',
    name,
    '--label',
    'hullmon.sandbox=browser',
    '--network',
    'none',
    '--stop-timeout',
    '3',
    ...opts,
  );

/**
 * Removes every container whose name begins with `prefix`. A crash loop
 * that podman is restarting at that moment refuses ("container state
 * improper"): asked again a little later, it goes.
 */
export function removeContainers(prefix) {
  for (let tries = 1; ; tries++) {
    const ids = podman('ps', '-a', '-q', '--filter', `name=^${prefix}`).split('\n').filter(Boolean);
    if (!ids.length) return;
    try {
      podman('rm', '-f', '-t', '0', ...ids);
      return;
    } catch (e) {
      if (tries >= 5) throw e;
      spawnSync('sleep', ['0.5']);
    }
  }
}

/**
 * Makes the sandbox ready (its engine configured, its image built) and
 * removes what an earlier run named `prefix` left in it.
 */
export function prepareSandbox(prefix) {
  const prep = spawnSync(SANDBOX_SH, ['-d', SANDBOX, 'prepare'], { encoding: 'utf8', timeout: 300000 });
  if (prep.status !== 0) throw new Error(`sandbox prepare failed: ${prep.stdout}${prep.stderr}`);
  removeContainers(prefix);
}

/** Waits, 100 ms at a time for at most 20 s, until `ok()` holds; fails with `what`. */
export async function waitUntil(what, ok) {
  for (let i = 0; !ok(); i++) {
    if (i >= 200) throw new Error(what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * Starts the containers in trouble that the details and the rows are read
 * from: `<prefix>sick`, whose check prints `checkSays` and fails twice;
 * `<prefix>loop`, which exits with code 3 and restarts for ever; and
 * `<prefix>hog`, which outgrows a memory limit of 16 MiB. Returns once the
 * hog has ended, with whether podman ended it with 137 (a memory kill).
 */
export async function runTrouble(prefix, checkSays) {
  runContainer(
    prefix + 'sick',
    '--health-cmd',
    `echo "${checkSays}"; exit 1`,
    '--health-retries',
    '2',
    IMAGE,
    'sh',
    '-c',
    LOOP,
  );
  for (let i = 0; i < 2; i++) spawnSync(PODMAN, ['healthcheck', 'run', prefix + 'sick']);
  runContainer(prefix + 'loop', '--restart', 'always', IMAGE, 'sh', '-c', 'echo starting; sleep 1; exit 3');
  runContainer(
    prefix + 'hog',
    '--memory',
    '16m',
    '--memory-swap',
    '16m',
    IMAGE,
    'sh',
    '-c',
    'a=xxxxxxxxxxxxxxxx; i=0; while [ $i -lt 22 ]; do a="$a$a"; i=$((i+1)); done',
  );
  await waitUntil(`${prefix}hog never ended`, () =>
    /^(exited|stopped)$/.test(podman('inspect', '--format', '{{.State.Status}}', prefix + 'hog')),
  );
  return podman('inspect', '--format', '{{.State.ExitCode}}', prefix + 'hog') === '137';
}
