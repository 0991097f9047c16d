// A card's helper: which reply is the newest, and the card's open state
// and focus, on a document of a few fake elements.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { newestReply, pageCard } from '../../src/page/js/card.js';

test('a reply is taken only when no newer one has been', () => {
  const r = newestReply();
  const [a, b, c] = [r.ask(), r.ask(), r.ask()];
  // b answers first; a, later, is stale; c, the newest, is taken; none twice.
  assert.deepEqual([r.take(b), r.take(a), r.take(c), r.take(c)], [true, false, true, false]);
});

// Elements with what the card uses of them: classes, focus, containment.
function fakePage() {
  const doc = { activeElement: null };
  const node = (id, label = '', parent = null) => {
    const e = {
      id,
      parent,
      hidden: new Set(),
      getAttribute: (a) => (a === 'aria-label' ? label : null),
      scrollIntoView() {},
      focus() {
        doc.activeElement = e;
      },
      contains: (other) => !!other && (other.id === id || other.parent === id),
    };
    e.classList = { add: (c) => e.hidden.add(c), remove: (c) => e.hidden.delete(c) };
    return e;
  };
  const nodes = {
    card: node('card'),
    title: node('title', '', 'card'),
    close: node('close', 'Close', 'card'),
    other: node('other', 'logs db'),
    opener: node('opener', 'logs web'),
  };
  nodes.card.hidden.add('hide');
  doc.getElementById = (id) => nodes[id];
  doc.querySelectorAll = () => [nodes.other, nodes.opener];
  globalThis.document = doc;
  return { doc, nodes };
}

test('a card opens in view with its title focused, and gives focus back to its opener', () => {
  const { doc, nodes } = fakePage();
  const card = pageCard('card', 'title');
  const before = card.ask();
  assert.equal(card.take(before), false, 'closed, it takes no reply');
  card.show('logs web');
  assert.equal(card.isOpen(), true);
  assert.equal(nodes.card.hidden.has('hide'), false);
  assert.equal(doc.activeElement, nodes.title);
  assert.equal(card.take(card.ask()), true);
  nodes.close.focus();
  card.hide();
  assert.equal(card.isOpen(), false);
  assert.equal(nodes.card.hidden.has('hide'), true);
  assert.equal(doc.activeElement, nodes.opener, 'focus goes back to the control of the opener’s label');
  // Closed while focus was elsewhere, focus stays there.
  card.show('logs web');
  nodes.other.focus();
  card.hide();
  assert.equal(doc.activeElement, nodes.other);
});
