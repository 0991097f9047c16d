// How the browser tests and bench/page.mjs start their tools: a free port
// for lighttpd and the wait until it listens there, and the options
// Chromium is launched with. Node's standard library only; importing it
// does nothing.

import fs from 'node:fs';
import net from 'node:net';

/**
 * The options of playwright's chromium.launch for the Chromium at
 * `executablePath`: headless, and none of its own traffic (updates, sync)
 * beside the page's.
 */
export function chromiumOptions(executablePath) {
  return {
    executablePath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  };
}

/** A port on 127.0.0.1 that nothing listens on now. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/**
 * Resolves once something listens on 127.0.0.1:`port`; throws when the
 * lighttpd process `child` exits first (with its error log `log`) or
 * nothing listens within 10 s.
 */
export async function waitForPort(port, child, log) {
  const deadline = Date.now() + 10000;
  for (;;) {
    if (child.exitCode !== null) {
      throw new Error(`lighttpd exited: ${fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : ''}`);
    }
    const ok = await new Promise((resolve) => {
      const sock = net.connect(port, '127.0.0.1');
      sock.once('connect', () => {
        sock.destroy();
        resolve(true);
      });
      sock.once('error', () => resolve(false));
    });
    if (ok) return;
    if (Date.now() > deadline) throw new Error('lighttpd did not start listening');
    await new Promise((r) => setTimeout(r, 50));
  }
}
