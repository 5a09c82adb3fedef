// make bench-js, in Node: TinySDF against sdfgen on the same alpha at 256² and 1024², then per
// glyph with TinySDF's drawer and sdfgen's with each fit at 24 and 48 px on a canvas of known
// outlines whose drawing is replayed from memory, so that the drawers' own work is what is timed,
// then the parts of a glyph's draw.

import { readFileSync } from 'node:fs';
import { cpus } from 'node:os';

import MapboxTinySDF from '@mapbox/tiny-sdf';

import { TinySDF, distanceField } from '../dist/index.mjs';
import { distanceField as threaded } from '../dist/threads.mjs';
import { StubCanvas, knownOutlineError } from '../test/canvas_stub.mjs';
import bench from './built/core.node.cjs';
import { formatRows, glyphRows, transformRows } from './cases.mjs';
import { formatParts, partRows } from './parts.mjs';

// The stub canvas with each drawing kept: a glyph drawn again at the same place is copied back.
class ReplayCanvas extends StubCanvas {
  constructor(width, height) {
    super(width, height);
    const draw = this.context.fillText.bind(this.context);
    const kept = new Map();
    this.context.fillText = (char, x, y) => {
      const key = `${char} ${x} ${y} ${this.context.size} ${this.width} ${this.height}`;
      if (!kept.has(key)) {
        draw(char, x, y);
        kept.set(key, this.alpha.slice());
      }
      this.alpha.set(kept.get(key));
    };
  }
}
globalThis.OffscreenCanvas = ReplayCanvas;

// Mean error in pixels of a glyph of the stub's known outlines, as the tests measure it.
function knownError(char, glyph, options) {
  return glyph.glyphWidth ? knownOutlineError(glyph, char, options, 1.5).mean : null;
}

const core = {};
bench.createCore(Object.assign(core, { wasmBinary: readFileSync(new URL('../dist/sdfgen.wasm', import.meta.url)) }));
const api = { distanceField, TinySDF, MapboxTinySDF, threaded, core, fieldMaker: bench.fieldMaker };
console.log(`Node ${process.version}; threads: the threaded entry point on ${cpus().length} cores`);
// A first pass, untimed, so that every case runs compiled at its fastest tier.
for (const n of [256, 1024]) transformRows(api, n, 3);
for (const [n, runs] of [[256, 41], [1024, 11]]) console.log(formatRows(`The same alpha at ${n}²`, transformRows(api, n, runs), runs));
for (const fontSize of [24, 48]) {
  console.log(formatRows(`Glyphs o, l and . of known outlines at ${fontSize} px`, glyphRows(api, fontSize, 'ol.', 201, knownError), 201));
}
for (const fontSize of [24, 48]) {
  console.log(formatParts(`The parts of a glyph's draw at ${fontSize} px, o, l and .`, partRows(api, fontSize, 'ol.', 41), 41));
}
