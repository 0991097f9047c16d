// @ts-check
// Terminal escape sequences in log lines: SGR colours and attributes become
// runs of text with a style, every other sequence and control character but
// tab is removed (a NUL shows as the symbol U+2400), and a carriage return starts the line over. No DOM here:
// the log card draws the runs through the class table of ansi_style.js.

/**
 * A colour: null for the default, 0..255 for the terminal's indexed colours
 * (0..15 the basic and bright ones), or three integers of 0..255.
 * @typedef {null | number | readonly [number, number, number]} AnsiColour
 */
/**
 * What SGR sets, as it stands after a sequence; never changed once made.
 * @typedef {{bold: boolean, dim: boolean, italic: boolean, underline: boolean,
 *   fg: AnsiColour, bg: AnsiColour}} AnsiStyle
 */
/** @typedef {{text: string, style: AnsiStyle}} AnsiRun */
/**
 * One line as drawn: its runs, their text joined (what search and download
 * read), and the style in force at its end, which the next line starts from.
 * @typedef {{runs: AnsiRun[], text: string, end: AnsiStyle}} AnsiLine
 */

/** @type {AnsiStyle} */
export const ANSI_PLAIN = Object.freeze({
  bold: false,
  dim: false,
  italic: false,
  underline: false,
  fg: null,
  bg: null,
});

const ANSI_ESC = 0x1b;
/** What ends plain text: C0 controls but tab, DEL and the C1 range. */
// eslint-disable-next-line no-control-regex -- finding them is its purpose
const ANSI_SPECIAL = /[\x00-\x08\x0a-\x1f\x7f-\x9f]/;

/**
 * @param {AnsiColour} a
 * @param {AnsiColour} b
 */
function ansiSameColour(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a === 'number' || typeof b === 'number') return false;
  return a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
}

/**
 * @param {AnsiStyle} a
 * @param {AnsiStyle} b
 */
export function ansiSameStyle(a, b) {
  return (
    a === b ||
    (a.bold === b.bold &&
      a.dim === b.dim &&
      a.italic === b.italic &&
      a.underline === b.underline &&
      ansiSameColour(a.fg, b.fg) &&
      ansiSameColour(a.bg, b.bg))
  );
}

/**
 * A field of digits as a colour component or index of 0..255; anything
 * else (empty, missing, larger) is no colour.
 * @param {string | undefined} field
 */
function ansiByte(field) {
  if (field === undefined || !/^[0-9]{1,3}$/.test(field)) return -1;
  const n = Number(field);
  return n <= 255 ? n : -1;
}

/**
 * The colour of an extended colour's fields after 38 or 48: "5;n" or
 * "2;r;g;b" (with ";" or ":" between them; the ":" form may carry a colour
 * space field before r). Gives the colour, or null when the fields do not
 * make one, and how many fields it used.
 * @param {string[]} f the fields after 38 or 48
 * @param {boolean} colons whether they came as ":" subfields
 * @returns {{colour: AnsiColour, used: number}}
 */
function ansiExtended(f, colons) {
  if (f[0] === '5') {
    const n = ansiByte(f[1]);
    return { colour: n < 0 ? null : n, used: Math.min(2, f.length) };
  }
  if (f[0] === '2') {
    const at = colons && f.length >= 5 ? 2 : 1;
    const r = ansiByte(f[at]);
    const g = ansiByte(f[at + 1]);
    const b = ansiByte(f[at + 2]);
    const colour = r < 0 || g < 0 || b < 0 ? null : Object.freeze(/** @type {const} */ ([r, g, b]));
    return { colour, used: Math.min(at + 3, f.length) };
  }
  return { colour: null, used: 0 };
}

/**
 * Applies the parameters of one SGR sequence ("1;31", "", "38;2;9;9;9").
 * @param {AnsiStyle} style
 * @param {string} params digits, ";" and ":" only
 * @returns {AnsiStyle}
 */
function ansiSgr(style, params) {
  const s = { ...style };
  const fields = params.split(';');
  for (let p = 0; p < fields.length; p++) {
    const field = fields[p];
    if (field.indexOf(':') >= 0) {
      const subs = field.split(':');
      const code = subs[0];
      if (code === '38' || code === '48') {
        const { colour } = ansiExtended(subs.slice(1), true);
        if (colour !== null) s[code === '38' ? 'fg' : 'bg'] = colour;
      } else if (code === '4') {
        s.underline = subs[1] !== '0';
      }
      continue;
    }
    const n = field === '' ? 0 : Number(field);
    if (n === 38 || n === 48) {
      const { colour, used } = ansiExtended(fields.slice(p + 1, p + 6), false);
      if (colour !== null) s[n === 38 ? 'fg' : 'bg'] = colour;
      p += used;
    } else if (n === 0) {
      Object.assign(s, ANSI_PLAIN);
    } else if (n === 1) s.bold = true;
    else if (n === 2) s.dim = true;
    else if (n === 3) s.italic = true;
    else if (n === 4) s.underline = true;
    else if (n === 22) {
      s.bold = false;
      s.dim = false;
    } else if (n === 23) s.italic = false;
    else if (n === 24) s.underline = false;
    else if (n >= 30 && n <= 37) s.fg = n - 30;
    else if (n === 39) s.fg = null;
    else if (n >= 40 && n <= 47) s.bg = n - 40;
    else if (n === 49) s.bg = null;
    else if (n >= 90 && n <= 97) s.fg = n - 90 + 8;
    else if (n >= 100 && n <= 107) s.bg = n - 100 + 8;
  }
  return ansiSameStyle(s, style) ? style : Object.freeze(s);
}

/**
 * Where a string sequence (OSC, DCS, SOS, PM, APC) that starts at `from`
 * ends: after its string terminator (ESC \, or BEL for OSC), before an ESC
 * that starts another sequence, or at the end of the line, which swallows
 * the rest of a cut sequence.
 * @param {string} line
 * @param {number} from
 * @param {boolean} bel
 */
function ansiStringEnd(line, from, bel) {
  for (let i = from; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (bel && c === 0x07) return i + 1;
    if (c === ANSI_ESC) return line.charCodeAt(i + 1) === 0x5c ? i + 2 : i;
  }
  return line.length;
}

/**
 * Parses one log line. The style in force at its start is `start` (the end
 * style of the line before), so a colour set on one line carries on to the
 * next, as on a terminal.
 *
 * A carriage return starts the line over: the line shows what was written
 * after the last one, or, when that is empty, the last part before it that
 * is not. So a progress line rewritten with carriage returns shows its last
 * state, and a CR-LF line end is a plain line end.
 * @param {string} line one line, without its line feed
 * @param {AnsiStyle} [start]
 * @returns {AnsiLine}
 */
export function ansiParse(line, start = ANSI_PLAIN) {
  if (!ANSI_SPECIAL.test(line)) {
    return { runs: line ? [{ text: line, style: start }] : [], text: line, end: start };
  }
  let style = start;
  /** @type {AnsiRun[]} */
  let part = [];
  /** @type {AnsiRun[]} */
  let shown = [];
  let from = 0;
  const n = line.length;
  /** @param {string} text */
  const put = (text) => {
    const last = part[part.length - 1];
    if (last && ansiSameStyle(last.style, style)) last.text += text;
    else part.push({ text, style });
  };
  /** @param {number} to */
  const flush = (to) => {
    if (to > from) put(line.slice(from, to));
  };
  let i = 0;
  while (i < n) {
    const c = line.charCodeAt(i);
    if ((c >= 0x20 && c < 0x7f) || c > 0x9f || c === 0x09) {
      i++;
      continue;
    }
    flush(i);
    if (c === 0x0d) {
      if (part.length) shown = part;
      part = [];
      i++;
    } else if (c === 0) {
      // A NUL shows as its symbol (U+2400): the program passes it on, and a
      // line must not look as if it had none.
      put('\u2400');
      i++;
    } else if (c !== ANSI_ESC) {
      i++;
    } else if (i + 1 >= n) {
      i = n;
    } else {
      const kind = line.charCodeAt(i + 1);
      if (kind === 0x5b) {
        // CSI: parameter bytes, intermediate bytes, one final byte. A byte
        // outside those ends it unfinished; the byte itself is read again.
        let j = i + 2;
        while (j < n && line.charCodeAt(j) >= 0x30 && line.charCodeAt(j) <= 0x3f) j++;
        const params = line.slice(i + 2, j);
        const mid = j;
        while (j < n && line.charCodeAt(j) >= 0x20 && line.charCodeAt(j) <= 0x2f) j++;
        const fin = j < n ? line.charCodeAt(j) : -1;
        if (fin >= 0x40 && fin <= 0x7e) {
          if (fin === 0x6d && j === mid && /^[0-9;:]*$/.test(params)) style = ansiSgr(style, params);
          j++;
        }
        i = j;
      } else if (kind === 0x5d) {
        i = ansiStringEnd(line, i + 2, true);
      } else if (kind === 0x50 || kind === 0x58 || kind === 0x5e || kind === 0x5f) {
        i = ansiStringEnd(line, i + 2, false);
      } else if (kind >= 0x20 && kind <= 0x7e) {
        // Any other escape: intermediate bytes, then one final byte.
        let j = i + 1;
        while (j < n && line.charCodeAt(j) >= 0x20 && line.charCodeAt(j) <= 0x2f) j++;
        if (j < n && line.charCodeAt(j) >= 0x30 && line.charCodeAt(j) <= 0x7e) j++;
        i = j;
      } else {
        // A lone ESC before a control or a character that starts nothing.
        i++;
      }
    }
    from = i;
  }
  flush(n);
  const runs = part.length ? part : shown;
  let text = '';
  for (const r of runs) text += r.text;
  return { runs, text, end: style };
}
