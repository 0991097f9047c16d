// The containers of the last list: one look-up rule for a row's full id
// and an event's 12 characters alike.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { containersTake, containersAll, containerOf } from '../../src/page/js/containers.js';

const WEB = { id: 'a6b6cb52ce46' + '1'.repeat(52), name: 'web' };
const WEB2 = { id: 'a6b6cb52ce46' + '2'.repeat(52), name: 'web2' };
const DB = { id: 'ffee00' + '3'.repeat(58), name: 'db' };

test('a container is found by its full id or the start of one, the first in the list', () => {
  containersTake([WEB, null, WEB2, DB]);
  assert.deepEqual(containersAll(), [WEB, WEB2, DB], 'a null row of a reply is no container');
  const cases = [
    // id, found
    [WEB2.id, WEB2],
    [DB.id.slice(0, 12), DB],
    ['a6b6cb52ce46', WEB],
    ['', null],
    ['0123456789ab', null],
    [DB.id + 'x', null],
  ];
  for (const [id, want] of cases) assert.equal(containerOf(id), want, id);
  // A new list replaces the old: its containers alone are found.
  containersTake([DB]);
  assert.equal(containerOf(WEB.id), null);
  assert.equal(containerOf(DB.id), DB);
  containersTake([]);
  assert.deepEqual(containersAll(), []);
});
