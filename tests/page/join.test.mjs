// The join of the script's parts into the page (src/page/page_embed.cmake):
// what it keeps and drops, and the parts it refuses. Each case runs it over
// a copy of src/page with one part changed.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const PAGE = fileURLToPath(new URL('../../src/page', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'hullmon-join-'));
after(() => rmSync(work, { recursive: true, force: true }));

// Joins a copy of the page whose parts `change` may alter; gives the
// joined script, or the build's error.
function joinCopy(name, change = () => {}) {
  const dir = join(work, name);
  cpSync(PAGE, dir, { recursive: true, filter: (src) => !src.includes('node_modules') });
  change(join(dir, 'js'));
  const script = join(dir, 'script.js');
  const r = spawnSync(
    'cmake',
    [
      `-DPAGE_DIR=${dir}`,
      `-DOUT=${join(dir, 'blobs.cpp')}`,
      '-DVERSION=1.0.0',
      `-DSCRIPT_OUT=${script}`,
      '-P',
      join(dir, 'page_embed.cmake'),
    ],
    { encoding: 'utf8' },
  );
  if (r.error) throw r.error;
  return r.status === 0 ? { script: readFileSync(script, 'utf8') } : { error: r.stderr.replace(/\s+/g, ' ') };
}

test('the parts become one function scope without what only the checkers read', () => {
  const { script, error } = joinCopy('clean');
  assert.equal(error, undefined);
  assert.ok(script.startsWith("(function(){\n'use strict';\nfunction str(v)"), script.slice(0, 80));
  assert.ok(script.endsWith('\n})();\n'));
  // Lines that hold only a comment go too: only a reader of the sources
  // needs them, and the page must stay below 64 kB.
  for (const gone of [
    /^import /m,
    /^export /m,
    /@ts-check/,
    /\/\*\*/,
    /@typedef/,
    /\n\n\n/,
    /^[ \t]*\/\/(?! eslint-)/m,
  ]) {
    assert.doesNotMatch(script, gone);
  }
  // Code stays as written, the line after a comment too.
  assert.match(script, /\nfunction str\(v\)\{return v===undefined\|\|v===null\?'':String\(v\)\}\n/);
  assert.match(script, /\nconst LIVE_EVERY=5000,LIVE_RETRY=30000;\n/);
  // An ESLint directive stays with the line it speaks of: the joined script is linted too.
  assert.match(script, /\n\/\/ eslint-disable-next-line no-control-regex [^\n]*\nconst ANSI_SPECIAL = /);
  assert.match(script, /var b=\(el\('button',cls,text\)\);/); // a cast's comment goes, its parentheses stay
});

const part = (dir, name) => join(dir, `${name}.js`);
const edit = (name, from, to) => (dir) => {
  const text = readFileSync(part(dir, name), 'utf8');
  assert.ok(text.includes(from), `${name}.js holds ${from}`);
  writeFileSync(part(dir, name), text.replace(from, to));
};

const refusals = [
  [
    'an import of a part listed later',
    edit(
      'table',
      "import { $, el } from './helpers.js';",
      "import { $, el } from './helpers.js';\nimport { act } from './list.js';",
    ),
    'js/table.js imports list.js, which PAGE_PARTS does not list before it',
  ],
  [
    'an import of everything',
    edit('usage', "import { str } from './replies.js';", "import * as replies from './replies.js';"),
    "js/usage.js: an import must be one line: import { a, b } from './part.js';",
  ],
  [
    'an import with an alias',
    edit('usage', "import { str } from './replies.js';", "import { str as text } from './replies.js';"),
    'js/usage.js: an import must be one line',
  ],
  [
    'a function two parts define',
    (dir) => appendFileSync(part(dir, 'logs'), '\nfunction render(){}\n'),
    'js/logs.js: function render is defined by an earlier part too',
  ],
  [
    'a part the list lacks',
    (dir) => writeFileSync(part(dir, 'extra'), '// @ts-check\n// More.\n'),
    'js/extra.js is not in PAGE_PARTS',
  ],
  [
    'a part without its heading',
    edit('order', '// @ts-check\n', ''),
    'js/order.js must start with // @ts-check and a comment saying what it holds',
  ],
];

for (const [name, change, want] of refusals) {
  test(`the join refuses ${name}`, () => {
    const { error } = joinCopy(name.replace(/\W+/g, '_'), change);
    assert.ok(error && error.includes(want), error);
  });
}
