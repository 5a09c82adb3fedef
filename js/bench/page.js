// make bench-js, in Chromium: the cases of cases.mjs on real canvases, the glyphs' errors against
// the distances of a 16 times larger render, then the parts of parts.mjs; the tables in the page
// and in window.benchResult.

import MapboxTinySDF from '../node_modules/@mapbox/tiny-sdf/index.js';
import { TinySDF, distanceField } from '../dist/browser.mjs';
import { fineRender, outlineError } from '../demo/glyph_view.js';
import { createCore, fieldMaker } from './built/core.web.mjs';
import { formatRows, glyphRows, transformRows } from './cases.mjs';
import { formatParts, partRows } from './parts.mjs';

const threaded = self.crossOriginIsolated ? (await import('../dist/threads.browser.mjs')).distanceField : null;
const core = await createCore({ wasmBinary: new Uint8Array(await (await fetch('../dist/sdfgen.wasm')).arrayBuffer()) });
const api = { distanceField, TinySDF, MapboxTinySDF, threaded, core, fieldMaker };
const chars = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@&%?';

// A glyph's mean error within 1.5 pixels of the outline of its 16 times larger render.
function renderedError(char, glyph, options) {
  if (!glyph.glyphWidth || !glyph.glyphHeight) return null;
  const o = { fontWeight: 'normal', fontStyle: 'normal', ...options };
  return outlineError(glyph, fineRender(char, glyph, o, distanceField).distance, o, 1.5).mean;
}

const tables = [`${navigator.userAgent.match(/Chrom\S+/)?.[0]}; threads: ${threaded ? `the threaded entry point on ${navigator.hardwareConcurrency} cores` : 'not cross-origin isolated'}`];
// A first pass, untimed, so that every case runs compiled at its fastest tier.
for (const n of [256, 1024]) transformRows(api, n, 3);
for (const [n, runs] of [[256, 41], [1024, 11]]) tables.push(formatRows(`The same alpha at ${n}²`, transformRows(api, n, runs), runs));
for (const fontSize of [24, 48]) {
  tables.push(formatRows(`${chars.length} glyphs of DejaVu Sans at ${fontSize} px, each drawn, read and converted`,
    glyphRows(api, fontSize, chars, 21, renderedError), 21));
  // The glyphs Node's rows are of, for rows alike in both.
  tables.push(formatRows(`Glyphs o, l and . of DejaVu Sans at ${fontSize} px`, glyphRows(api, fontSize, 'ol.', 201, renderedError), 201));
}
for (const fontSize of [24, 48]) {
  tables.push(formatParts(`The parts of a glyph's draw at ${fontSize} px, ${chars.length} glyphs of DejaVu Sans`, partRows(api, fontSize, chars, 21),
    21));
  tables.push(formatParts(`The parts of a glyph's draw at ${fontSize} px, o, l and .`, partRows(api, fontSize, 'ol.', 41), 41));
}
document.getElementById('out').textContent = tables.join('\n');
window.benchResult = tables.join('\n');
