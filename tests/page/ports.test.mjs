// A row's ports line: the runtime's ports text shortened, and the links of
// TCP ports published on all addresses, as docker (20.10 writes IPv6 as
// "::", later releases as "[::]") and podman print them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { portsShort, portsLink } from '../../src/page/js/ports.js';

test('a ports text is shortened to its distinct entries, linkable ports marked', () => {
  // [ports text, entries shown (text or [text, port]), count of the others]
  const cases = [
    ['', [], 0],
    ['0.0.0.0:8080->80/tcp, :::8080->80/tcp', [['0.0.0.0:8080->80/tcp', 8080]], 0],
    ['0.0.0.0:8080->80/tcp, [::]:8080->80/tcp', [['0.0.0.0:8080->80/tcp', 8080]], 0],
    [':::8080->80/tcp', [[':::8080->80/tcp', 8080]], 0],
    // podman: all addresses, and one address with UDP
    ['0.0.0.0:8080->80/tcp, 127.0.0.1:9090->90/udp', [['0.0.0.0:8080->80/tcp', 8080], '127.0.0.1:9090->90/udp'], 0],
    ['127.0.0.1:40000->8080/tcp', ['127.0.0.1:40000->8080/tcp'], 0],
    ['0.0.0.0:53->53/udp, :::53->53/udp', ['0.0.0.0:53->53/udp'], 0],
    ['80/tcp', ['80/tcp'], 0],
    ['0.0.0.0:8000-8002->8000-8002/tcp, :::8000-8002->8000-8002/tcp', ['0.0.0.0:8000-8002->8000-8002/tcp'], 0],
    [
      '0.0.0.0:8080->80/tcp, 0.0.0.0:8443->443/tcp, :::8080->80/tcp, :::8443->443/tcp',
      [
        ['0.0.0.0:8080->80/tcp', 8080],
        ['0.0.0.0:8443->443/tcp', 8443],
      ],
      0,
    ],
    [
      '0.0.0.0:1->1/tcp, 0.0.0.0:2->2/tcp, 0.0.0.0:3->3/tcp, 0.0.0.0:4->4/tcp, 0.0.0.0:5->5/tcp',
      [
        ['0.0.0.0:1->1/tcp', 1],
        ['0.0.0.0:2->2/tcp', 2],
        ['0.0.0.0:3->3/tcp', 3],
      ],
      2,
    ],
    // Only a decimal port 1..65535 becomes a link.
    ['0.0.0.0:65535->80/tcp', [['0.0.0.0:65535->80/tcp', 65535]], 0],
    ['0.0.0.0:65536->80/tcp', ['0.0.0.0:65536->80/tcp'], 0],
    ['0.0.0.0:0->80/tcp', ['0.0.0.0:0->80/tcp'], 0],
    ['0.0.0.0:08080->80/tcp', ['0.0.0.0:08080->80/tcp'], 0],
    ['0.0.0.0:8080->80/TCP', [['0.0.0.0:8080->80/TCP', 8080]], 0],
    ['0.0.0.0:8080->80/sctp', ['0.0.0.0:8080->80/sctp'], 0],
    ['<b>0.0.0.0:8080->80/tcp</b>', ['<b>0.0.0.0:8080->80/tcp</b>'], 0],
    ['javascript:alert(1)//:8080->80/tcp', ['javascript:alert(1)//:8080->80/tcp'], 0],
    ['evil.example:8080->80/tcp', ['evil.example:8080->80/tcp'], 0],
    // A text the program cut at 511 bytes ends in a broken entry: plain text.
    ['0.0.0.0:8080->80/tcp, 0.0.0.0:90', [['0.0.0.0:8080->80/tcp', 8080], '0.0.0.0:90'], 0],
    [' , ,0.0.0.0:8080->80/tcp,, ', [['0.0.0.0:8080->80/tcp', 8080]], 0],
  ];
  for (const [text, shown, more] of cases) {
    const want = shown.map((e) => (typeof e === 'string' ? { text: e, port: null } : { text: e[0], port: e[1] }));
    assert.deepEqual(portsShort(text), { entries: want, more }, text);
  }
});

test("a port links to http on the page's own host name, and nothing else does", () => {
  // [page address, port, link]
  const cases = [
    ['http://127.0.0.1:8080/hullmon?node=a#x', 8080, 'http://127.0.0.1:8080/'],
    ['https://kelm.example/plugins?plugin=docker', 9000, 'http://kelm.example:9000/'],
    ['http://user:pw@kelm.example:81/', 3000, 'http://kelm.example:3000/'],
    ['http://[::1]:8080/hullmon', 8443, 'http://[::1]:8443/'],
    ['http://Kelm.Example/', 1, 'http://kelm.example:1/'],
    ['http://kelm.example/', 80, 'http://kelm.example/'],
    ['http://kelm.example/', 65535, 'http://kelm.example:65535/'],
    ['http://kelm.example/', 0, null],
    ['http://kelm.example/', 65536, null],
    ['http://kelm.example/', 80.5, null],
    ['http://kelm.example/', NaN, null],
    ['file:///tmp/page.html', 8080, null],
    ['about:blank', 8080, null],
    ['not an address', 8080, null],
  ];
  for (const [page, port, link] of cases) assert.equal(portsLink(page, port), link, `${page} ${port}`);
});
