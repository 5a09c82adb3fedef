// The demo page: the text's glyphs by both drawers, sdfgen's with the fit chosen, magnified, with
// their outline errors; the results, with both fits', also in window.sdfgenResults for the page
// tests, which load it with ?text=...

import MapboxTinySDF from '../node_modules/@mapbox/tiny-sdf/index.js';
import { TinySDF, distanceField, memoryBytes } from '../dist/browser.mjs';
import { compareGlyph, drawComparison } from './glyph_view.js';

const params = new URLSearchParams(location.search);
const inputs = ['text', 'fontSize', 'radius', 'scale', 'fit'].map((id) => document.getElementById(id));
for (const input of inputs) if (params.has(input.id)) input.value = params.get(input.id);

// The text's glyphs compared with sdfgen's drawer on `fit`.
function compareText(fit) {
  const [text, fontSize, radius] = inputs.map((input) => input.value);
  const options = { fontSize: Number(fontSize), radius: Number(radius), fit };
  return [...text].filter((c) => c.trim()).map((c) => compareGlyph(c, options, { TinySDF, MapboxTinySDF, distanceField }));
}

function show() {
  const [, , , scale, fit] = inputs.map((input) => input.value);
  const compared = compareText(fit);
  document.getElementById('fitShown').textContent = fit;
  drawComparison(document.getElementById('view'), compared, Number(scale));
  const rows = compared.map((c) => `<tr><td>${c.char}</td><td>${c.ours.width} × ${c.ours.height}</td>` +
    (c.oursError ? `<td>${c.theirsError.mean.toFixed(3)}</td><td>${c.theirsError.most.toFixed(3)}</td>` +
      `<td>${c.oursError.mean.toFixed(3)}</td><td>${c.oursError.most.toFixed(3)}</td>` : '<td colspan="4">no ink</td>') + '</tr>');
  document.getElementById('errors').innerHTML = '<tr><th>glyph</th><th>cell</th><th>TinySDF mean</th><th>largest</th>' +
    `<th>sdfgen ${fit} mean</th><th>largest</th></tr>${rows.join('')}`;
  return compared;
}

const compared = show();
for (const input of inputs) input.addEventListener('input', show);
const results = (glyphs) => glyphs.map((c) => ({ char: c.char, layoutSame: c.layoutSame, width: c.ours.width, height: c.ours.height,
  ours: c.oursError, theirs: c.theirsError }));

// A long run of glyphs must leave the module's memory as the first left it.
const drawer = new TinySDF({ fontSize: 48 });
drawer.draw('@');
const heap = memoryBytes();
for (let i = 0; i < 300; ++i) drawer.draw(String.fromCharCode(33 + (i % 90)));

window.sdfgenResults = {
  fit: inputs[4].value,
  glyphs: results(compared),
  fits: Object.fromEntries(['full', 'corners', 'edges'].map((fit) => [fit, results(compareText(fit))])),
  heapFlat: memoryBytes() === heap,
  crossOriginIsolated: self.crossOriginIsolated,
};
