// A person's walk through the installed package in Chromium, for the
// package test (packaging/deb_test.sh), which runs it behind this
// machine's own server: open ORIGIN/hullmon and sign in through the
// browser's Basic prompt (any user name, the node password), see the
// list, open a container's logs, restart it, and follow the back link.
//
// usage: node package_walk.mjs ORIGIN USER PASSWORD CONTAINER
//
// Prints what it saw, one line a step, for the caller to compare whole;
// then every request the browser sent, address and Referer, after a line
// "requests:", for the record. Exits 77 where Chromium or playwright-core
// is missing (tests/browser/setup.sh installs both).

import fs from 'node:fs';

const [origin, user, password, name] = process.argv.slice(2);
const CHROMIUM = process.env.CHROMIUM_BIN || '/usr/bin/chromium';
if (!fs.existsSync(CHROMIUM)) {
  console.log(`skipped: Chromium is missing at ${CHROMIUM}`);
  process.exit(77);
}
const { chromium } = await import('playwright-core').catch(() => {
  console.log('skipped: playwright-core is missing');
  process.exit(77);
});

const browser = await chromium.launch({
  executablePath: CHROMIUM,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'],
});
const said = [];
const sent = [];
let phase = 'page';
try {
  const context = await browser.newContext({ httpCredentials: { username: user, password } });
  const page = await context.newPage();
  page.on('request', (r) => sent.push({ url: r.url(), referer: r.headers().referer || '', phase }));
  page.on('dialog', (d) => d.accept());
  const wait = { timeout: 30000 };

  const first = await page.goto(origin + '/hullmon');
  said.push('page: ' + first.status());
  const row = page.locator('#rows tr').filter({ has: page.getByRole('button', { name: `logs ${name}`, exact: true }) });
  await row.waitFor(wait);
  said.push('listed: ' + name);
  said.push('icon: ' + (await page.evaluate(() => document.querySelector('link[rel~="icon"]')?.getAttribute('href'))));

  const logs = page.waitForResponse((r) => new URL(r.url()).searchParams.get('action') === 'logs', wait);
  await row.getByRole('button', { name: `logs ${name}`, exact: true }).click();
  const logsReply = await (await logs).json();
  said.push('logs: ' + (logsReply.ok ? 'ok' : JSON.stringify(logsReply)));

  const control = page.waitForResponse((r) => new URL(r.url()).searchParams.get('action') === 'control', wait);
  await row.getByRole('button', { name: `restart ${name}`, exact: true }).click();
  const controlReply = await (await control).json();
  said.push(`restart: ${controlReply.ok ? 'ok' : JSON.stringify(controlReply)}`);

  phase = 'back';
  await page.click('nav.top a');
  await page.waitForFunction(() => location.pathname === '/', null, wait);
  said.push('back at /');
  await page.waitForLoadState('load');
  await context.close();
} catch (e) {
  said.push('stopped: ' + String(e.message || e).split('\n')[0]);
} finally {
  await browser.close();
}

// What a log or a third party could take the password from: an address,
// the icon's request, and the Referer of anything that left the page.
const encoded = [password, encodeURIComponent(password), Buffer.from(`${user}:${password}`).toString('base64')];
const names = (text) => encoded.some((form) => text.includes(form)) || /[?&]pwd=/.test(text);
const none = (list) => (list.length ? list.join(' ') : 'none');
said.push('addresses naming the password: ' + none(sent.filter((s) => names(s.url)).map((s) => s.url)));
const icons = sent.filter((s) => s.phase === 'page' && new URL(s.url).pathname === '/favicon.ico');
said.push('/favicon.ico asked by the page: ' + none(icons.map((s) => s.url)));
const back = sent.filter((s) => s.phase === 'back' && new URL(s.url).pathname === '/');
said.push('back link: ' + (back.length ? 'Referer ' + (back[0].referer || 'none') : 'not sent'));
said.push('Referers naming the page: ' + none(sent.filter((s) => s.referer.includes('/hullmon')).map((s) => s.url)));
console.log(said.join('\n'));
console.log('requests:');
for (const s of sent) console.log(`  ${s.phase} ${s.url}${s.referer ? ' Referer: ' + s.referer : ''}`);
