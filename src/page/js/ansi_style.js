// @ts-check
// How a run of a log line is drawn: the only classes its element ever gets
// (bold, dim, italic, underline, the 16 basic colours, which follow the
// theme through the style sheet), and rgb() for every other colour. No DOM.

/** @typedef {import('./ansi.js').AnsiStyle} AnsiStyle */
/** @typedef {import('./ansi.js').AnsiColour} AnsiColour */

/**
 * The only classes a run's element ever gets. The 16 basic colours follow
 * the theme through the page's style sheet; the other indexed colours and
 * 24-bit ones become an rgb() style (ansiRgb).
 */
export const ANSI_BOLD = 'a-b';
export const ANSI_DIM = 'a-d';
export const ANSI_ITALIC = 'a-i';
export const ANSI_UNDERLINE = 'a-u';
/** @type {readonly string[]} */
export const ANSI_FG = Object.freeze(Array.from({ length: 16 }, (_, n) => 'a-f' + n));
/** @type {readonly string[]} */
export const ANSI_BG = Object.freeze(Array.from({ length: 16 }, (_, n) => 'a-g' + n));

// The 256-colour cube's six levels.
const ANSI_CUBE = [0, 95, 135, 175, 215, 255];

/**
 * The classes of a run's element, all from the table above.
 * @param {AnsiStyle} s
 */
export function ansiClasses(s) {
  let cls = '';
  if (s.bold) cls += ' ' + ANSI_BOLD;
  if (s.dim) cls += ' ' + ANSI_DIM;
  if (s.italic) cls += ' ' + ANSI_ITALIC;
  if (s.underline) cls += ' ' + ANSI_UNDERLINE;
  if (typeof s.fg === 'number' && s.fg < 16) cls += ' ' + ANSI_FG[s.fg];
  if (typeof s.bg === 'number' && s.bg < 16) cls += ' ' + ANSI_BG[s.bg];
  return cls.slice(1);
}

/**
 * A colour that no class stands for, as "rgb(r,g,b)" built from three
 * integers; "" for the default and the 16 basic colours.
 * @param {AnsiColour} c
 */
export function ansiRgb(c) {
  if (c === null || (typeof c === 'number' && c < 16)) return '';
  /** @type {readonly number[]} */
  let rgb;
  if (typeof c !== 'number') rgb = c;
  else if (c < 232)
    rgb = [ANSI_CUBE[Math.floor((c - 16) / 36)], ANSI_CUBE[Math.floor((c - 16) / 6) % 6], ANSI_CUBE[(c - 16) % 6]];
  else rgb = [8 + 10 * (c - 232), 8 + 10 * (c - 232), 8 + 10 * (c - 232)];
  return 'rgb(' + rgb.map((v) => Math.max(0, Math.min(255, Math.trunc(v)))).join(',') + ')';
}
