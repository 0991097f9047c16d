// @ts-check
// Terminal escape sequences in log lines: SGR colours and attributes become
// runs of text with a style, every other sequence and control character but
// tab is removed (a NUL shows as the symbol U+2400), and a carriage return
// starts the line over. No DOM here:
// the log card draws the runs through the class table of ansi_style.js.

/**
 * A colour: null for the default, 0..255 for the terminal's indexed colours
 * (0..15 the basic and bright ones), or three integers of 0..255.
 * @typedef {null | number | readonly [number, number, number]} AnsiColour
 */
/**
 * What SGR sets, as it stands after a sequence; never changed once made
 * (a sequence that changes it makes a new one).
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
export const ANSI_PLAIN = {
  bold: false,
  dim: false,
  italic: false,
  underline: false,
  fg: null,
  bg: null,
};

/**
 * What each plain SGR code sets (0 everything, 30..37 and 90..97 the basic
 * and bright foregrounds, 40..47 and 100..107 the backgrounds); a code not
 * here changes nothing.
 * @type {Partial<AnsiStyle>[]}
 */
const ANSI_SGR = [ANSI_PLAIN, { bold: true }, { dim: true }, { italic: true }, { underline: true }];
ANSI_SGR[22] = { bold: false, dim: false };
ANSI_SGR[23] = { italic: false };
ANSI_SGR[24] = { underline: false };
ANSI_SGR[39] = { fg: null };
ANSI_SGR[49] = { bg: null };
for (let n = 0; n < 8; n++) {
  ANSI_SGR[30 + n] = { fg: n };
  ANSI_SGR[40 + n] = { bg: n };
  ANSI_SGR[90 + n] = { fg: n + 8 };
  ANSI_SGR[100 + n] = { bg: n + 8 };
}

// Any character that is not shown as it is.
// eslint-disable-next-line no-control-regex -- finding them is its purpose
const ANSI_CONTROL = /[\0-\x08\n-\x1f\x7f-\x9f]/;

/**
 * A line's pieces, each matched whole: text (printable characters and tab,
 * group 1); an SGR sequence (its parameters, group 2); any other escape
 * sequence; or one other character (a control, or a lone ESC before one).
 * Of the escape sequences: a CSI is parameter bytes, intermediate bytes and
 * one final byte, and a byte outside those ends it unfinished (the byte is
 * read again); an OSC ends after a BEL, a string sequence (DCS, SOS, PM,
 * APC) or an OSC before the next ESC, which then reads as an escape of its
 * own (ESC \, the string terminator, is one that shows nothing), or at the
 * end of the line, which swallows the rest of a cut sequence; any other
 * escape is intermediate bytes, then one final byte.
 */
const ANSI_PIECE =
  // eslint-disable-next-line no-control-regex -- finding them is its purpose
  /([^\0-\x08\n-\x1f\x7f-\x9f]+)|\x1b\[([\d:;]*)m|\x1b(?:\[[0-?]*[ -/]*[@-~]?|\][^\x07\x1b]*\x07?|[PX^_][^\x1b]*|[ -/]*[0-~]?)|[^]/g;

/**
 * Whether two styles say the same: field by field as text, so that colours
 * compare by value. A flag, null, an index and three components never read
 * alike. Every style has the fields of ANSI_PLAIN (each is made from it, or
 * from one made from it). Compared per run, so no JSON text is built.
 * @param {AnsiStyle} a
 * @param {AnsiStyle} b
 */
export const ansiSameStyle = (a, b) =>
  a === b ||
  Object.keys(a).every(
    (k) => String(a[/** @type {keyof AnsiStyle} */ (k)]) === String(b[/** @type {keyof AnsiStyle} */ (k)]),
  );

/**
 * A field of digits as a colour component or index of 0..255; anything
 * else (empty, missing, larger) is no colour (-1).
 * @param {string | undefined} field
 */
const ansiByte = (field) => (field && field.length < 4 && +field < 256 ? +field : -1);

/**
 * Applies the parameters of one SGR sequence ("1;31", "", "38;2;9;9;9").
 * An extended colour after 38 or 48 is "5;n" (an index) or "2;r;g;b", with
 * ";" or ":" between its fields (the ":" form may carry a colour space
 * field before r); fields that make no colour set none, and the ";" form's
 * fields are skipped as far as the colour reached.
 * @param {AnsiStyle} style
 * @param {string} params digits, ";" and ":" only
 * @returns {AnsiStyle}
 */
const ansiSgr = (style, params) => {
  const s = { ...style };
  const fields = params.split(';');
  for (let p = 0; p < fields.length; p++) {
    const [code, ...subs] = fields[p].split(':');
    const n = Number(code);
    const colons = subs.length > 0;
    if (n === 38 || n === 48) {
      const f = colons ? subs : fields.slice(p + 1, p + 6);
      const want = f[0] === '5' ? 1 : f[0] === '2' ? 3 : 0;
      const at = want === 3 && colons && f.length >= 5 ? 2 : 1;
      const v = f.slice(at, at + want).map(ansiByte);
      if (want && v.length === want && v.every((b) => b >= 0)) {
        s[n === 38 ? 'fg' : 'bg'] = want === 1 ? v[0] : /** @type {[number, number, number]} */ (v);
      }
      if (want && !colons) p += Math.min(at + want, f.length);
    } else if (!colons) Object.assign(s, ANSI_SGR[n]);
    else if (n === 4) s.underline = subs[0] !== '0';
  }
  return ansiSameStyle(s, style) ? style : s;
};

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
export const ansiParse = (line, start = ANSI_PLAIN) => {
  // Most lines hold no control character at all: one run, as they are.
  if (!ANSI_CONTROL.test(line)) return { runs: line ? [{ text: line, style: start }] : [], text: line, end: start };
  let style = start;
  /** @type {AnsiRun[]} */
  let part = [];
  /** @type {AnsiRun[]} */
  let shown = [];
  for (const [piece, text, sgr] of line.matchAll(ANSI_PIECE)) {
    if (sgr !== undefined) style = ansiSgr(style, sgr);
    else if (piece === '\r') {
      if (part.length) shown = part;
      part = [];
    } else if (text || piece === '\0') {
      // A NUL shows as its symbol (U+2400): the program passes it on, and a
      // line must not look as if it had none.
      const t = text || '\u2400';
      const last = part[part.length - 1];
      if (last && ansiSameStyle(last.style, style)) last.text += t;
      else part.push({ text: t, style });
    }
  }
  const runs = part.length ? part : shown;
  return { runs, text: runs.map((r) => r.text).join(''), end: style };
};
