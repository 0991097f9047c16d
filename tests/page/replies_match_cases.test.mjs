// The reply typedefs of src/page/js/replies.js against what the program
// sends: the JSON body of every black-box case (tests/cases) whose reply
// the page reads (list, logs, control, inspect, events, rows, and the refusals) is written into a
// checked JavaScript file, each assigned to a variable of its typedef, and
// tsc must accept it. Object literals meet TypeScript's excess-property
// check, so a field the typedef lacks fails as surely as a missing or
// mistyped one. A second file, of replies spoilt on purpose, proves the
// check fails where it must.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const TSC = join(ROOT, 'src/page/node_modules/typescript/bin/tsc');
const REPLIES = join(ROOT, 'src/page/js/replies.js');

if (!existsSync(TSC)) {
  console.log('# skip: TypeScript is missing (tests/page/setup.sh installs it)');
  process.exit(77);
}

// The escapes of the case runner (tests/cgi_case_runner.cpp) in a stdout
// section, with fixed values for what it fills in at run time.
const MAX_BODY = 64 * 1024;
const VARS = {
  FAKE: '/fake/docker',
  TMP: '/tmp/case',
  VERSION: '1.2.3',
  UTC: '2026-12-13T00:00:00Z',
  PID: '4242',
  SUPPORTED: '["list","info","logs","control"]',
  OPS: '["start","stop","restart"]',
};
const NOW = Date.parse(VARS.UTC) / 1000;
function expand(raw, vars) {
  let out = '';
  const repAt = /\{rep (\d+)(?: (\d+))?\}/y;
  for (let pos = 0; pos < raw.length;) {
    const brace = raw.indexOf('{', pos);
    if (brace !== pos) {
      out += raw.slice(pos, brace < 0 ? raw.length : brace);
      pos = brace < 0 ? raw.length : brace;
      continue;
    }
    repAt.lastIndex = pos;
    const rep = repAt.exec(raw);
    if (rep) {
      const end = raw.indexOf('{/rep}', pos);
      const body = raw.slice(pos + rep[0].length, end);
      const [from, to] = rep[2] === undefined ? [0, Number(rep[1])] : [Number(rep[1]), Number(rep[2])];
      if (from <= to) for (let i = from; i < to; i++) out += expand(body, { ...vars, i: String(i) });
      else for (let i = from - 1; i >= to; i--) out += expand(body, { ...vars, i: String(i) });
      pos = end + '{/rep}'.length;
      continue;
    }
    const close = raw.indexOf('}', pos);
    const token = close < 0 ? '' : raw.slice(pos + 1, close);
    const fixed = { CR: '\r', LF: '\n', TAB: '\t', NUL: '\0' }[token];
    if (fixed !== undefined) out += fixed;
    else if (/^x[0-9a-fA-F]{2}$/.test(token)) out += String.fromCharCode(parseInt(token.slice(1), 16));
    else if (token in vars) out += vars[token];
    else if (/^(NOW|UTC)-\d+$/.test(token)) {
      const t = NOW - Number(token.slice(4));
      out += token.startsWith('NOW') ? String(t) : new Date(t * 1000).toISOString().replace('.000Z', 'Z');
    } else if (token === 'NOW') out += String(NOW);
    else {
      out += raw[pos++];
      continue;
    }
    pos = close + 1;
  }
  return out;
}

// The typedef of a reply the page reads, or null for one it does not
// (info, the metadata line).
function typedefOf(reply) {
  if (reply.action === 'list' && reply.ok === true) return 'ListReply';
  if (reply.ok === false && 'error' in reply) return 'ErrorReply';
  if (reply.action === 'logs') return 'LogsReply';
  if (reply.action === 'control') return 'ControlReply';
  if (reply.action === 'inspect') return 'InspectReply';
  if (reply.action === 'events') return 'EventsReply';
  if (reply.action === 'rows') return 'RowsReply';
  return null;
}

function caseFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? caseFiles(join(dir, e.name)) : e.name.endsWith('.case') ? [join(dir, e.name)] : [],
  );
}

// Every JSON reply of the cases, as [case name, typedef, reply].
function caseReplies() {
  const found = [];
  const casesDir = join(ROOT, 'tests/cases');
  for (const file of caseFiles(casesDir)) {
    const text = readFileSync(file, 'latin1');
    const section = /(?:^|\n)--- stdout( noeol)?\n([\s\S]*?)(?=\n--- |$)/.exec(text);
    if (!section) continue;
    const raw = section[1] ? section[2] : section[2] + '\n';
    const out = Buffer.from(expand(raw, VARS), 'latin1').toString('utf8');
    const at = out.indexOf('\r\n\r\n');
    const body = at < 0 ? '' : out.slice(at + 4);
    // The replies of many megabytes (output kept whole) have the shapes of
    // the small ones: they would only slow tsc down.
    if (!body.startsWith('{"ok":') || body.length > MAX_BODY) continue;
    let reply;
    try {
      reply = JSON.parse(body);
    } catch {
      continue; // a reply cut short on purpose (a reader that went away)
    }
    const type = typedefOf(reply);
    if (type) found.push([file.slice(casesDir.length + 1), type, reply]);
  }
  return found;
}

const work = mkdtempSync(join(tmpdir(), 'hullmon-replies-'));
after(() => rmSync(work, { recursive: true, force: true }));

// Writes the replies as typed variables, one a line, runs tsc over them and
// gives the names of those with an error.
function typeErrors(name, replies) {
  const lines = [
    '// @ts-check',
    `/** @import { ListReply, LogsReply, ControlReply, InspectReply, EventsReply, RowsReply, ErrorReply } from ${JSON.stringify(REPLIES)} */`,
  ];
  const names = new Map();
  replies.forEach(([caseName, type, reply], i) => {
    names.set(lines.length + 1, caseName);
    lines.push(`/** @type {${type}} */ export const r${i} = ${JSON.stringify(reply)};`);
  });
  const file = join(work, `${name}.js`);
  writeFileSync(file, lines.join('\n') + '\n');
  writeFileSync(
    join(work, `${name}.tsconfig.json`),
    JSON.stringify({
      compilerOptions: {
        allowJs: true,
        checkJs: true,
        noEmit: true,
        strict: true,
        target: 'es2022',
        module: 'es2022',
        moduleResolution: 'bundler',
        lib: ['es2022'],
        types: [],
        skipLibCheck: true,
      },
      files: [file],
    }),
  );
  let output = '';
  try {
    execFileSync(process.execPath, [TSC, '-p', join(work, `${name}.tsconfig.json`), '--pretty', 'false'], {
      encoding: 'utf8',
    });
  } catch (e) {
    output = String(e.stdout) + String(e.stderr);
  }
  const wrong = new Map();
  for (const m of output.matchAll(/^(.*)\((\d+),\d+\): error (TS\d+: .*)$/gm)) {
    const where = m[1].endsWith(`${name}.js`) ? names.get(Number(m[2])) : m[1];
    assert.ok(where, `tsc: ${m[0]}`);
    wrong.set(where, m[3]);
  }
  assert.ok(wrong.size > 0 || output === '', `tsc failed without an error line:\n${output}`);
  return wrong;
}

const replies = caseReplies();

test('every reply of the cases that the page reads fits its typedef', () => {
  const count = (type) => replies.filter((r) => r[1] === type).length;
  // Enough of each kind that a drift cannot hide.
  for (const type of ['ListReply', 'LogsReply', 'ControlReply', 'InspectReply', 'ErrorReply'])
    assert.ok(count(type) >= 5, `${type}: ${count(type)} cases`);
  assert.deepEqual(Object.fromEntries(typeErrors('cases', replies)), {});
});

test('a reply that the typedefs do not describe fails the check', () => {
  const first = (caseName) => structuredClone(replies.find((r) => r[0] === caseName));
  const spoilt = (caseName, why, spoil) => {
    const r = first(caseName);
    spoil(r[2]);
    return [why, r[1], r[2]];
  };
  const cases = [
    spoilt('list/realistic.case', 'list without summary', (j) => {
      delete j.summary;
    }),
    spoilt('list/realistic.case', 'list with a member more', (j) => {
      j.total = 4;
    }),
    spoilt('list/realistic.case', 'list with count as text', (j) => {
      j.count = '4';
    }),
    spoilt('list/realistic.case', 'row with a member more', (j) => {
      j.containers[1].created = 'now';
    }),
    spoilt('list/realistic.case', 'row with cpu as a number', (j) => {
      j.containers[0].cpu = 0.15;
    }),
    spoilt('list/realistic.case', 'row without mem', (j) => {
      delete j.containers[2].mem;
    }),
    spoilt('list/daemon_down.case', 'daemon_available as text', (j) => {
      j.daemon_available = 'false';
    }),
    spoilt('logs/hundred_lines.case', 'logs without text', (j) => {
      delete j.text;
    }),
    spoilt('logs/hundred_lines.case', 'logs with lines as text', (j) => {
      j.lines = j.text;
    }),
    spoilt('control/restart_ok.case', 'control with exit_code as text', (j) => {
      j.exit_code = '0';
    }),
    spoilt('control/restart_ok.case', 'control without output', (j) => {
      delete j.output;
    }),
    spoilt('inspect/edges.case', 'inspect with a health run without output', (j) => {
      delete j.details.health.log[0].output;
    }),
    spoilt('inspect/edges.case', 'inspect with the environment as text', (j) => {
      j.details.env_names = 'SECRET';
    }),
    spoilt('inspect/edges.case', 'inspect with a member more in its state', (j) => {
      j.details.state.pid = 4;
    }),
    spoilt('inspect/edges.case', 'inspect with a label as a number', (j) => {
      j.details.labels.a = 1;
    }),
    spoilt('route/unknown_action_lists.case', 'refusal with supported as text', (j) => {
      j.supported = 'list';
    }),
    spoilt('auth/refused_action.case', 'refusal with ok true', (j) => {
      j.ok = true;
    }),
    spoilt('auth/refused_action.case', 'refusal with a member more', (j) => {
      j.status = 401;
    }),
  ];
  const wrong = typeErrors('spoilt', cases);
  assert.deepEqual(
    cases.map(([why]) => why).filter((why) => !wrong.has(why)),
    [],
  );
});
