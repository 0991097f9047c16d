// @ts-check
// A usage cell of the table: its figure as text and, from two samples on,
// a small line of the container's history beside it.
import { attrs, DASH } from './helpers.js';

const SVG = 'http://www.w3.org/2000/svg';
const SPARK_W = 60;
const SPARK_H = 16;
/** @param {string} name */
const svgEl = (name) => document.createElementNS(SVG, name);
// A small line of the samples, lowest at the bottom, highest at the top; its
// title names both.
/**
 * @param {number[]} values
 * @param {string} what
 * @param {(v: number) => string} show
 */
function spark(values, what, show) {
  const lo = Math.min.apply(null, values);
  const hi = Math.max.apply(null, values);
  const span = hi - lo;
  const step = SPARK_W / (values.length - 1);
  const pts = values.map((v, i) => {
    const y = span > 0 ? SPARK_H - 1 - ((v - lo) / span) * (SPARK_H - 2) : SPARK_H / 2;
    return (i * step).toFixed(1) + ',' + y.toFixed(1);
  });
  const svg = svgEl('svg');
  const label = what + ' lowest ' + show(lo) + ', highest ' + show(hi);
  attrs(svg, {
    class: 'spark',
    width: String(SPARK_W),
    height: String(SPARK_H),
    viewBox: '0 0 ' + SPARK_W + ' ' + SPARK_H,
    role: 'img',
    'aria-label': label,
  });
  const title = svgEl('title');
  title.textContent = label;
  const line = svgEl('polyline');
  line.setAttribute('points', pts.join(' '));
  svg.append(title, line);
  return svg;
}

/**
 * @param {HTMLElement} td
 * @param {string} text
 * @param {number[]} samples
 * @param {string} what
 * @param {(v: number) => string} show
 */
export function usageCell(td, text, samples, what, show) {
  td.textContent = text || DASH;
  if (samples && samples.length >= 2) {
    td.append(' ', spark(samples, what, show));
  }
}
