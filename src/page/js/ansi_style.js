// @ts-check
// How a run of a log line is drawn: the only classes its element ever gets
// (bold, dim, italic, underline, the 16 basic colours, which follow the
// theme through the style sheet), and rgb() for every other colour. No DOM.

/** @typedef {import('./ansi.js').AnsiStyle} AnsiStyle */
/** @typedef {import('./ansi.js').AnsiColour} AnsiColour */

/**
 * The only classes a run's element ever gets: an attribute's, or for one of
 * the 16 basic colours, which follow the theme through the page's style
 * sheet, its field's prefix and the index (a-f1: foreground 1, a-g12:
 * background 12). The other indexed colours and 24-bit ones become an rgb()
 * style (ansiRgb).
 * @type {Readonly<Record<keyof AnsiStyle, string>>}
 */
export const ANSI_CLASS = { bold: 'a-b', dim: 'a-d', italic: 'a-i', underline: 'a-u', fg: 'a-f', bg: 'a-g' };

// The 256-colour cube's six levels.
const ANSI_CUBE = [0, 95, 135, 175, 215, 255];

/**
 * The classes of a run's element, all from the table above, in its order.
 * @param {AnsiStyle} s
 */
export const ansiClasses = (s) => {
  let cls = '';
  for (const [field, name] of Object.entries(ANSI_CLASS)) {
    const v = s[/** @type {keyof AnsiStyle} */ (field)];
    if (v === true) cls += ' ' + name;
    else if (typeof v === 'number' && v < 16) cls += ' ' + name + v;
  }
  return cls.slice(1);
};

/**
 * A colour that no class stands for, as "rgb(r,g,b)" of three integers
 * (the parser makes every colour of integers of 0..255); "" for the
 * default and the 16 basic colours.
 * @param {AnsiColour} c
 */
export const ansiRgb = (c) => {
  if (c === null || (typeof c === 'number' && c < 16)) return '';
  /** @type {readonly number[]} */
  let rgb;
  if (typeof c !== 'number') rgb = c;
  else if (c < 232) rgb = [(c - 16) / 36, ((c - 16) / 6) % 6, (c - 16) % 6].map((v) => ANSI_CUBE[Math.floor(v)]);
  else rgb = Array(3).fill(8 + 10 * (c - 232));
  return 'rgb(' + rgb.join(',') + ')';
};
