// The demo page: the text's glyphs by both drawers, magnified, with their outline errors; the
// results also in window.sdfgenResults for the page tests, which load it with ?text=...

import MapboxTinySDF from '../node_modules/@mapbox/tiny-sdf/index.js';
import { TinySDF, distanceField, memoryBytes } from '../dist/browser.mjs';
import { compareGlyph, drawComparison } from './glyph_view.js';

const params = new URLSearchParams(location.search);
const inputs = ['text', 'fontSize', 'radius', 'scale'].map((id) => document.getElementById(id));
for (const input of inputs) if (params.has(input.id)) input.value = params.get(input.id);

function show() {
  const [text, fontSize, radius, scale] = inputs.map((input) => input.value);
  const options = { fontSize: Number(fontSize), radius: Number(radius) };
  const compared = [...text].filter((c) => c.trim()).map((c) => compareGlyph(c, options, { TinySDF, MapboxTinySDF, distanceField }));
  drawComparison(document.getElementById('view'), compared, Number(scale));
  const rows = compared.map((c) => `<tr><td>${c.char}</td><td>${c.ours.width} × ${c.ours.height}</td>` +
    (c.oursError ? `<td>${c.theirsError.mean.toFixed(3)}</td><td>${c.theirsError.most.toFixed(3)}</td>` +
      `<td>${c.oursError.mean.toFixed(3)}</td><td>${c.oursError.most.toFixed(3)}</td>` : '<td colspan="4">no ink</td>') + '</tr>');
  document.getElementById('errors').innerHTML = '<tr><th>glyph</th><th>cell</th><th>TinySDF mean</th><th>largest</th>' +
    `<th>sdfgen mean</th><th>largest</th></tr>${rows.join('')}`;
  return compared;
}

const compared = show();
for (const input of inputs) input.addEventListener('input', show);

// A long run of glyphs must leave the module's memory as the first left it.
const drawer = new TinySDF({ fontSize: 48 });
drawer.draw('@');
const heap = memoryBytes();
for (let i = 0; i < 300; ++i) drawer.draw(String.fromCharCode(33 + (i % 90)));

window.sdfgenResults = {
  glyphs: compared.map((c) => ({ char: c.char, layoutSame: c.layoutSame, width: c.ours.width, height: c.ours.height,
    ours: c.oursError, theirs: c.theirsError })),
  heapFlat: memoryBytes() === heap,
  crossOriginIsolated: self.crossOriginIsolated,
};
