// The escape parser of the log card: what a terminal shows of each kind of
// sequence, the carriage-return rule, lines cut in the middle of a
// sequence, and lines written to break out of the text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ANSI_PLAIN, ansiParse } from '../../src/page/js/ansi.js';
import { readFileSync } from 'node:fs';
import { ansiClasses, ansiRgb } from '../../src/page/js/ansi_style.js';

const E = '\x1b';
const ST = E + '\\';

// A line as drawn: each run as [its classes and rgb() styles, its text].
function drawn(line, start = ANSI_PLAIN) {
  return ansiParse(line, start).runs.map((r) => {
    const fg = ansiRgb(r.style.fg);
    const bg = ansiRgb(r.style.bg);
    return [[ansiClasses(r.style), fg && 'color:' + fg, bg && 'background:' + bg].filter(Boolean).join(' '), r.text];
  });
}

const SGR_CASES = [
  ['plain text', 'hello world', [['', 'hello world']]],
  ['empty line', '', []],
  [
    'green level then reset',
    `${E}[32mINFO${E}[0m request 1 ok`,
    [
      ['a-f2', 'INFO'],
      ['', ' request 1 ok'],
    ],
  ],
  ['bold red in one sequence', `${E}[1;31mERROR${E}[0m`, [['a-b a-f1', 'ERROR']]],
  [
    'dim time, reset by 22',
    `${E}[2m03:02:02${E}[22m x`,
    [
      ['a-d', '03:02:02'],
      ['', ' x'],
    ],
  ],
  [
    '22 ends bold and dim',
    `${E}[1;2mA${E}[22mB`,
    [
      ['a-b a-d', 'A'],
      ['', 'B'],
    ],
  ],
  [
    'italic and underline, 23 and 24',
    `${E}[3;4mA${E}[23mB${E}[24mC`,
    [
      ['a-i a-u', 'A'],
      ['a-u', 'B'],
      ['', 'C'],
    ],
  ],
  [
    'bright foreground 90..97',
    `${E}[90mA${E}[97mB`,
    [
      ['a-f8', 'A'],
      ['a-f15', 'B'],
    ],
  ],
  [
    'background 40..47 and 100..107',
    `${E}[41mA${E}[107mB`,
    [
      ['a-g1', 'A'],
      ['a-g15', 'B'],
    ],
  ],
  [
    '39 and 49 give the defaults back',
    `${E}[31;42mA${E}[39mB${E}[49mC`,
    [
      ['a-f1 a-g2', 'A'],
      ['a-g2', 'B'],
      ['', 'C'],
    ],
  ],
  [
    'empty parameters reset',
    `${E}[1mA${E}[mB`,
    [
      ['a-b', 'A'],
      ['', 'B'],
    ],
  ],
  [
    'an empty field is a reset',
    `${E}[31mA${E}[;1mB`,
    [
      ['a-f1', 'A'],
      ['a-b', 'B'],
    ],
  ],
  ['unknown codes change nothing', `${E}[5;7;9;53mA`, [['', 'A']]],
  ['a sequence that changes nothing splits nothing', `A${E}[39mB`, [['', 'AB']]],
  [
    '256 colours 0..15 are the basic ones',
    `${E}[38;5;1mA${E}[48;5;12mB`,
    [
      ['a-f1', 'A'],
      ['a-f1 a-g12', 'B'],
    ],
  ],
  [
    '256 colours: the cube',
    `${E}[38;5;196mA${E}[38;5;21mB`,
    [
      ['color:rgb(255,0,0)', 'A'],
      ['color:rgb(0,0,255)', 'B'],
    ],
  ],
  [
    '256 colours: the greys',
    `${E}[38;5;232mA${E}[48;5;255mB`,
    [
      ['color:rgb(8,8,8)', 'A'],
      ['color:rgb(8,8,8) background:rgb(238,238,238)', 'B'],
    ],
  ],
  ['24-bit colours', `${E}[38;2;10;20;30;48;2;0;0;0mA`, [['color:rgb(10,20,30) background:rgb(0,0,0)', 'A']]],
  [
    'colon forms, with and without a colour space',
    `${E}[38:2::1:2:3mA${E}[38:2:4:5:6mB${E}[48:5:9mC`,
    [
      ['color:rgb(1,2,3)', 'A'],
      ['color:rgb(4,5,6)', 'B'],
      ['a-g9 color:rgb(4,5,6)', 'C'],
    ],
  ],
  [
    '4:0 ends an underline, 4:3 starts one',
    `${E}[4:3mA${E}[4:0mB`,
    [
      ['a-u', 'A'],
      ['', 'B'],
    ],
  ],
  ['38;5 without a number', `${E}[38;5mA`, [['', 'A']]],
  ['38;5; with an empty number', `${E}[38;5;mA`, [['', 'A']]],
  ['38;5 then a bold that still counts', `${E}[31m${E}[38;5;;1mA`, [['a-b a-f1', 'A']]],
  ['an index past 255', `${E}[38;5;256mA`, [['', 'A']]],
  ['24-bit with a missing component', `${E}[38;2;1;2mA`, [['', 'A']]],
  ['24-bit out of range, the rest applies', `${E}[38;2;300;0;0;1mA`, [['a-b', 'A']]],
  ['24-bit from digits that overflow', `${E}[38;2;99999999999999999999;0;0mA`, [['', 'A']]],
  ['an unknown colour kind', `${E}[38;7;1mA`, [['a-b', 'A']]],
];

test('SGR sequences become runs with classes from the table and rgb() from integers', () => {
  for (const [name, line, want] of SGR_CASES) assert.deepEqual(drawn(line), want, name);
});

const REMOVED_CASES = [
  ['erase line and cursor moves', `${E}[2K${E}[1Gdone${E}[3A`, 'done'],
  ['private CSI (cursor hidden)', `${E}[?25lbusy${E}[?25h`, 'busy'],
  ['an m with a private marker is not SGR', `${E}[>4;2mA`, 'A'],
  ['CSI with an intermediate byte', `${E}[1 qA`, 'A'],
  ['OSC title ended by BEL', `${E}]0;my title\x07text`, 'text'],
  ['OSC title ended by ST', `${E}]2;t${ST}text`, 'text'],
  ['OSC 8 hyperlink keeps its text only', `${E}]8;;https://example.com${ST}click${E}]8;;${ST} here`, 'click here'],
  ['DCS', `${E}Pq#0;2;0;0;0#0~~${ST}after`, 'after'],
  ['APC, PM and SOS', `${E}_apc${ST}a${E}^pm${ST}b${E}Xsos${ST}c`, 'abc'],
  ['charset and keypad escapes', `${E}(BA${E}=B${E}7C${E}8`, 'ABC'],
  ['an ESC inside an OSC ends it', `${E}]0;t${E}[31mred`, 'red'],
  ['a lone ESC before another', `${E}${E}[1mA`, 'A'],
  ['a lone ESC before a control', `A${E}\x01B`, 'AB'],
  ['a lone ESC at the end', `abc${E}`, 'abc'],
  ['C0 controls but tab and NUL', 'a\x01b\x07c\x08d\x0be\x0cf\x1fg\th\x7fi', 'abcdefg\thi'],
  // A NUL the container printed shows as its symbol, so a line that holds
  // one does not look like one that does not.
  ['NUL as its symbol', 'a\x00b\x00', 'a\u2400b\u2400'],
  ['C1 controls, the 8-bit CSI among them', 'a\u009b31mb\u0085c', 'a31mbc'],
  ['non-ASCII text stays', 'caf\u00e9 \u2713 \ud83d\ude00', 'caf\u00e9 \u2713 \ud83d\ude00'],
  ['a CSI broken by a control drops what it read', `a${E}[31\x07b`, 'ab'],
  ['a CSI broken by a letter outside its bytes', `a${E}[3\u00e9b`, 'a\u00e9b'],
];

test('every other sequence and control character but tab is removed', () => {
  for (const [name, line, want] of REMOVED_CASES) {
    const p = ansiParse(line);
    assert.equal(p.text, want, name);
    assert.equal(p.runs.map((r) => r.text).join(''), want, name);
  }
});

const CR_CASES = [
  ['progress rewritten', 'progress 10%\rprogress 50%\rprogress 100%', [['', 'progress 100%']]],
  ['CR-LF line end', 'done\r', [['', 'done']]],
  ['several CRs at the end', 'a\r\r', [['', 'a']]],
  ['an empty part then text', 'a\r\rb', [['', 'b']]],
  ['a colour survives the CR', `${E}[31mred\rblue`, [['a-f1', 'blue']]],
  [
    'the part before the last CR keeps its colours',
    `${E}[32mok${E}[0m 3\r`,
    [
      ['a-f2', 'ok'],
      ['', ' 3'],
    ],
  ],
  ['only sequences after the CR: the part before shows', `x\r${E}[31m`, [['', 'x']]],
  ['nothing but CRs', '\r\r', []],
];

test('a carriage return starts the line over', () => {
  for (const [name, line, want] of CR_CASES) assert.deepEqual(drawn(line), want, name);
  // The style at the end counts everything the line set, shown or not.
  assert.equal(ansiParse(`x\r${E}[31m`).end.fg, 1);
});

test('a style carries from one line to the next until a reset', () => {
  const lines = [`${E}[31mred`, 'still red', `${E}[0mplain`, 'plain'];
  const got = [];
  let style = ANSI_PLAIN;
  for (const line of lines) {
    got.push(drawn(line, style));
    style = ansiParse(line, style).end;
  }
  assert.deepEqual(got, [[['a-f1', 'red']], [['a-f1', 'still red']], [['', 'plain']], [['', 'plain']]]);
});

// The logs reply cuts lines longer than 2047 bytes into elements of 2047:
// a cut may fall inside a sequence, whose halves then stand in two lines.
test('a 2,047-byte line cut in the middle of a sequence', () => {
  const x = 'x'.repeat(2040);
  const cases = [
    ['cut after CSI parameters', x + `${E}[38;2;255;0;0mY`, [['', x]], [['', '255;0;0mY']]],
    ['cut right after the ESC', 'x'.repeat(2046) + `${E}[31mY`, [['', 'x'.repeat(2046)]], [['', '[31mY']]],
    ['cut inside an OSC hyperlink', x + `${E}]8;;https://e${ST}link`, [['', x]], [['', 'tps://elink']]],
    [
      'cut in the text after a colour',
      'x'.repeat(2000) + `${E}[1;31m` + 'E'.repeat(100),
      [
        ['', 'x'.repeat(2000)],
        ['a-b a-f1', 'E'.repeat(40)],
      ],
      [['a-b a-f1', 'E'.repeat(60)]],
    ],
  ];
  for (const [name, full, first, second] of cases) {
    const a = full.slice(0, 2047);
    const b = full.slice(2047);
    assert.equal(a.length, 2047, name);
    assert.deepEqual([drawn(a), drawn(b, ansiParse(a).end)], [first, second], name);
  }
});

// Whatever a line holds, a run carries text, classes the page's style sheet
// gives a look (the attributes' and the 16 basic colours') and colours from
// three integers, nothing else.
const SAFE_CLASSES = new Set(
  Array.from(
    readFileSync(new URL('../../src/page/page.css', import.meta.url), 'utf8').matchAll(/\.(a-[a-z]\d*)\{/g),
    (m) => m[1],
  ),
);
function assertSafe(line, name) {
  const p = ansiParse(line);
  // eslint-disable-next-line no-control-regex -- control characters are what it looks for
  assert.doesNotMatch(p.text, /[\x00-\x08\x0a-\x1f\x7f-\x9f]/, name);
  for (const r of p.runs) {
    for (const c of ansiClasses(r.style).split(' ').filter(Boolean))
      assert.ok(SAFE_CLASSES.has(c), `${name}: class ${c}`);
    for (const rgb of [ansiRgb(r.style.fg), ansiRgb(r.style.bg)])
      assert.match(rgb, /^(rgb\(\d{1,3},\d{1,3},\d{1,3}\))?$/, name);
  }
  return p;
}

test('hostile lines stay text', () => {
  const cases = [
    ['markup', '<img src=x onerror=alert(1)>', '<img src=x onerror=alert(1)>'],
    ['a closing pre and a script', '</pre><script>alert(1)</script>', '</pre><script>alert(1)</script>'],
    ['an OSC 8 link to javascript:', `${E}]8;;javascript:alert(1)${ST}click me${E}]8;;${ST}`, 'click me'],
    ['a colour from words', `${E}[38;2;red;0;0mX`, 'ed;0;0mX'],
    [
      'a colour that tries to add a style',
      `${E}[38;2;1;2;3);background:url(javascript:x)mX`,
      ';background:url(javascript:x)mX',
    ],
    ['a colour in CSS syntax', `${E}[38;2;0;0;0;color:red;1mX`, 'olor:red;1mX'],
  ];
  for (const [name, line, text] of cases) {
    const p = assertSafe(line, name);
    assert.equal(p.text, text, name);
    assert.deepEqual(
      p.runs.map((r) => ansiClasses(r.style) + ansiRgb(r.style.fg) + ansiRgb(r.style.bg)),
      [''],
      name,
    );
  }
});

test('random bytes never give a control character, an unknown class or a free-form colour', () => {
  // A fixed generator, so a failure can be replayed.
  let seed = 12345;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const alphabet = [
    E,
    '[',
    ']',
    ';',
    ':',
    'm',
    '38',
    '48',
    '5',
    '2',
    '255',
    '300',
    '\x07',
    '\\',
    '\r',
    '\t',
    'P',
    '?',
    'a',
    '\u009b',
    '\x00',
    ' ',
  ];
  for (let i = 0; i < 3000; i++) {
    let line = '';
    for (let j = next(40); j > 0; j--) line += alphabet[next(alphabet.length)];
    assertSafe(line, JSON.stringify(line));
  }
});
