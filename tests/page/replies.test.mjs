// How the page reads a reply: a field as text, and whether a list's rows
// are the node's.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { str, listingOk } from '../../src/page/js/replies.js';

test('str: a field as text, absent or null as empty', () => {
  const cases = [
    [undefined, ''],
    [null, ''],
    ['', ''],
    ['web', 'web'],
    [0, '0'],
    [false, 'false'],
    [12.5, '12.5'],
  ];
  for (const [v, want] of cases) assert.equal(str(v), want, String(v));
});

test('listingOk: a list whose listing the program could answer', () => {
  const runtime = { available: true, bin: '/usr/bin/docker', label: 'docker' };
  const cases = [
    ['success', { runtime, daemon_available: true }, true],
    ['no daemon_available member', { runtime }, true],
    ['listing failed', { runtime, daemon_available: false, error: '' }, false],
    ['no runtime found', { runtime: { available: false, bin: '', label: '' } }, false],
    ['a refusal without runtime (401)', { ok: false, error: 'invalid node password' }, false],
    ['null body', null, false],
  ];
  for (const [name, reply, want] of cases) assert.equal(listingOk(reply), want, name);
});
