// The join of the script's parts into the page (src/page/page_embed.cmake):
// what it keeps and drops, and the parts it refuses. Each case runs it over
// a copy of src/page with a probe added to one part, so that it checks what
// the join does and not what the parts say today.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Script } from 'node:vm';

const PAGE = fileURLToPath(new URL('../../src/page', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'hullmon-join-'));
after(() => rmSync(work, { recursive: true, force: true }));

// The page's bytes as the standalone page carries them, from the generated
// source: its pieces in order, those only the embedded page carries left out.
function pageBytes(blobs) {
  const arrays = new Map(
    [...blobs.matchAll(/const unsigned char (\w+)\[\d+\] = \{([^}]*)\}/g)].map((m) => [m[1], m[2]]),
  );
  const table = /kPagePieces\[\] = \{([^;]*)\};/.exec(blobs);
  assert.ok(table, 'the generated source holds kPagePieces');
  let page = '';
  for (const [, name, page_for] of table[1].matchAll(/\{(\w+), \d+, page_for::(\w+)\}/g)) {
    if (page_for === 'embedded') continue;
    page += Buffer.from(
      arrays
        .get(name)
        .match(/0x[0-9a-f]{2}/g)
        .map((b) => parseInt(b, 16)),
    ).toString('latin1');
  }
  return page;
}

// Joins a copy of the page whose parts (js/) `change` may alter; gives the
// joined script and the standalone page, or the build's error.
function joinCopy(name, change = () => {}) {
  const dir = join(work, name);
  cpSync(PAGE, dir, { recursive: true, filter: (src) => !src.includes('node_modules') });
  change(join(dir, 'js'));
  const script = join(dir, 'script.js');
  const blobs = join(dir, 'blobs.cpp');
  const r = spawnSync(
    'cmake',
    [
      `-DPAGE_DIR=${dir}`,
      `-DOUT=${blobs}`,
      '-DVERSION=1.0.0',
      `-DSCRIPT_OUT=${script}`,
      '-P',
      join(dir, 'page_embed.cmake'),
    ],
    { encoding: 'utf8' },
  );
  if (r.error) throw r.error;
  if (r.status !== 0) return { error: r.stderr.replace(/\s+/g, ' ') };
  const generated = readFileSync(blobs, 'utf8');
  const hashes = /kPageHashesStandalone\[\] = "([^"]*)";/.exec(generated);
  return { script: readFileSync(script, 'utf8'), page: pageBytes(generated), hashes: hashes && hashes[1] };
}

// Changes the copy's page.html (beside its js/) by `edit`.
const template = (edit) => (dir) => {
  const file = join(dir, '..', 'page.html');
  writeFileSync(file, edit(readFileSync(file, 'utf8')));
};

const part = (dir, name) => join(dir, `${name}.js`);
// Puts `text` into a part right after its heading (the @ts-check line and
// the comment lines under it), where its imports go.
const afterHeading = (name, text) => (dir) => {
  const lines = readFileSync(part(dir, name), 'utf8').split('\n');
  let at = 1;
  while (lines[at].startsWith('//')) at++;
  lines.splice(at, 0, text);
  writeFileSync(part(dir, name), lines.join('\n'));
};
const atEnd = (name, text) => (dir) => writeFileSync(part(dir, name), readFileSync(part(dir, name), 'utf8') + text);

// What only the checkers and a reader of the sources need, around code
// that must stay as written.
const PROBE = `
/**
 * A probe of the join.
 * @param {string} s
 */
export function joinProbe(s) {
  // A comment line stays.
  // eslint-disable-next-line no-control-regex
  return /** @type {string} */ (s).replace(/\\x1b/g, '') + 'kept'; // a trailing comment stays
}
`;
const PROBE_JOINED = `
function joinProbe(s) {
  // A comment line stays.
  // eslint-disable-next-line no-control-regex
  return (s).replace(/\\x1b/g, '') + 'kept'; // a trailing comment stays
}
`;

test('the parts become one function scope without what only the checkers read', () => {
  const { script, error } = joinCopy(
    'clean',
    (dir) => (afterHeading('logs', "import {\n  str,\n} from './replies.js';")(dir), atEnd('replies', PROBE)(dir)),
  );
  assert.equal(error, undefined);
  assert.ok(script.startsWith("(function(){\n'use strict';\n"), script.slice(0, 80));
  assert.ok(script.endsWith('\n})();\n'));
  assert.ok(script.includes(PROBE_JOINED), 'the probe as joined');
  for (const gone of [/^import /m, /^export /m, /@ts-check/, /\/\*\*/, /@typedef/, /\n\n\n/]) {
    assert.doesNotMatch(script, gone);
  }
  // One classic script that parses, holding every function a part exports,
  // and each part's heading comment: the comments stay for the reader.
  assert.doesNotThrow(() => new Script(script));
  for (const file of readdirSync(join(PAGE, 'js'))) {
    const source = readFileSync(join(PAGE, 'js', file), 'utf8');
    assert.ok(script.includes(source.split('\n')[1] + '\n'), `${file}: its heading`);
    for (const [, name] of source.matchAll(/^export function (\w+)/gm)) {
      assert.match(script, new RegExp(`\\nfunction ${name}\\(`), `${file}: ${name}`);
    }
  }
});

test("the head's theme scripts are carried like the parts", () => {
  const { page, error } = joinCopy('head');
  assert.equal(error, undefined);
  const head = page.slice(0, page.indexOf('<body>'));
  const scripts = [...head.matchAll(/<script>([^<]*)<\/script>/g)].map((m) => m[1]);
  assert.equal(scripts.length, 2);
  for (const [i, name] of ['theme_early.js', 'theme_bridge.js'].entries()) {
    assert.doesNotMatch(scripts[i], /@ts-check|\/\*\*/);
    assert.ok(scripts[i].startsWith(readFileSync(join(PAGE, name), 'utf8').split('\n')[1] + '\n'), name);
    assert.doesNotThrow(() => new Script(scripts[i]));
  }
});

const refusals = [
  [
    'an import of a part listed later',
    afterHeading('table', "import { act } from './list.js';"),
    'js/table.js imports list.js, which PAGE_PARTS does not list before it',
  ],
  [
    'an import of everything',
    afterHeading('usage', "import * as replies from './replies.js';"),
    "js/usage.js: an import must be: import { a, b } from './part.js';",
  ],
  [
    'an import with an alias',
    afterHeading('usage', "import { str as text } from './replies.js';"),
    'js/usage.js: an import must be',
  ],
  [
    'a function two parts define',
    atEnd('logs', '\nfunction joinTwice() {}\n'),
    'js/logs.js: function joinTwice is defined by an earlier part too',
    atEnd('replies', '\nfunction joinTwice() {}\n'),
  ],
  [
    'a comment that would end the script element',
    atEnd('sort', '\n// The end of the page: </SCRIPT>\n'),
    'a script of the page holds </script or <!--',
  ],
  [
    'a part the list lacks',
    (dir) => writeFileSync(part(dir, 'extra'), '// @ts-check\n// More.\n'),
    'js/extra.js is not in PAGE_PARTS',
  ],
  [
    'a script element with attributes, which its policy would not allow by hash',
    template((t) => t.replace('<script>@@theme_bridge.js@@</script>', "<script src='x.js'></script>")),
    'page.html: a <script> with attributes',
  ],
  [
    'a style element with attributes',
    template((t) => t.replace('<style>', "<style media='print'>")),
    'page.html: a <style> with attributes',
  ],
  [
    'a part without its heading',
    (dir) =>
      writeFileSync(part(dir, 'order'), readFileSync(part(dir, 'order'), 'utf8').replace(/^\/\/ @ts-check\n/, '')),
    'js/order.js must start with // @ts-check and a comment saying what it holds',
  ],
];

for (const [name, change, want, also = () => {}] of refusals) {
  test(`the join refuses ${name}`, () => {
    const { error } = joinCopy(name.replace(/\W+/g, '_'), (dir) => (also(dir), change(dir)));
    assert.ok(error && error.includes(want), error);
  });
}

// The policy's directives name each inline element by the SHA-256 of its
// content as the page carries it (computed here with node:crypto), once
// each, in document order; a second style element with the same content
// adds no second hash.
test('the policy names every inline script and style by its hash', () => {
  const { page, hashes, error } = joinCopy(
    'hashes',
    template((t) => t.replace('</head>', '</head><style>@@page.css@@</style>')),
  );
  assert.equal(error, undefined);
  const sources = (kind) =>
    [
      ...new Set(
        [...page.matchAll(new RegExp(`<${kind}>([\\s\\S]*?)</${kind}>`, 'g'))].map(
          (m) => `'sha256-${createHash('sha256').update(m[1], 'latin1').digest('base64')}'`,
        ),
      ),
    ].join(' ');
  assert.equal(sources('script').split(' ').length, 3);
  assert.equal(sources('style').split(' ').length, 1);
  assert.equal(hashes, `script-src ${sources('script')}; style-src ${sources('style')}`);
});
