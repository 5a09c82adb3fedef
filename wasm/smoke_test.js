// Smoke test of the WebAssembly core in Node: fields of pictures made here in memory must have
// the bytes of the native build, whose hashes tests/portable_fields_test.cpp holds under the same
// case names and pictures from the same integer formulas; and repeated large fields must give
// their memory back. Usage: node smoke_test.js path/to/sdfgen_core.js
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');

// FNV-1a of 64 bits, as in the native test.
function fnv1a(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return h.toString(16).padStart(16, '0');
}

// Rings about the centre, one band in four black, crossed by a block of 0x123456; blue first.
function rings(w, h) {
  const pixels = new Uint8Array(w * h * 3);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const dx = 2 * x - w, dy = 2 * y - h;
      let colour = Math.floor((dx * dx + dy * dy) / 397) % 4 === 0 ? 0 : 0xffffff;
      if (x >= Math.floor(w / 4) && x < Math.floor(w / 2) && y >= Math.floor(h / 3) && y < Math.floor(h / 2)) colour = 0x123456;
      const p = 3 * (y * w + x);
      pixels[p] = colour & 0xff;
      pixels[p + 1] = (colour >> 8) & 0xff;
      pixels[p + 2] = (colour >> 16) & 0xff;
    }
  }
  return pixels;
}

// A disc with a square hole, coverage counted at 4 x 4 points per pixel, in eighths of a pixel.
function disc(w, h) {
  const coverage = new Float32Array(w * h);
  const cx = 4 * w + 3, cy = 4 * h - 5, r = 3 * Math.min(w, h);
  const third = Math.trunc(r / 3), quarter = Math.trunc(r / 4);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      let inside = 0;
      for (let j = 0; j < 4; ++j) {
        for (let i = 0; i < 4; ++i) {
          const sx = 8 * x + 2 * i + 1 - cx, sy = 8 * y + 2 * j + 1 - cy;
          const hole = sx > -third && sx < quarter && sy > -quarter && sy < third;
          if (sx * sx + sy * sy < r * r && !hole) ++inside;
        }
      }
      coverage[y * w + x] = inside / 16;
    }
  }
  return coverage;
}

async function main() {
  const modulePath = path.resolve(process.argv[2]);
  const createSdfgen = require(modulePath);
  const sdfgen = await createSdfgen({ wasmBinary: fs.readFileSync(modulePath.replace(/\.js$/, '.wasm')) });

  // Copies bytes into the module's memory; the caller frees the block.
  const copyIn = (bytes) => {
    const at = sdfgen._malloc(bytes.byteLength);
    sdfgen.HEAPU8.set(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength), at);
    return at;
  };
  const field = (pixels, w, h, coefficient, dw, dh) => {
    const source = copyIn(pixels), out = sdfgen._malloc(dw * dh);
    assert.strictEqual(sdfgen._sdfgen_field(source, w, h, 3, coefficient, dw, dh, out), 0);
    const levels = sdfgen.HEAPU8.slice(out, out + dw * dh);
    sdfgen._free(source);
    sdfgen._free(out);
    return levels;
  };
  const subpixelField = (coverage, w, h, coefficient, dw, dh, sixteen) => {
    const size = dw * dh * (sixteen ? 2 : 1);
    const source = copyIn(coverage), out = sdfgen._malloc(size);
    assert.strictEqual(sdfgen._sdfgen_subpixel_field(source, w, h, coefficient, dw, dh, sixteen ? 1 : 0, out), 0);
    const levels = sdfgen.HEAPU8.slice(out, out + size);
    sdfgen._free(source);
    sdfgen._free(out);
    return levels;
  };

  const ringsPicture = rings(200, 150), discCoverage = disc(120, 90);
  const cases = [
    ['RingsWhole', () => field(ringsPicture, 200, 150, 8, 200, 150), 'f6f7cc7bad993244'],
    ['RingsReduced', () => field(ringsPicture, 200, 150, 3, 50, 30), '8e6eb56f94203309'],
    ['RingsLargeSpread', () => field(ringsPicture, 200, 150, 100, 40, 30), 'e4de10e1b46c9d99'],
    ['DiscSubpixel8', () => subpixelField(discCoverage, 120, 90, 4, 60, 45, false), '523d7fa7ce45e1ab'],
    ['DiscSubpixel16', () => subpixelField(discCoverage, 120, 90, 4, 120, 90, true), '65af4ac70f6e8cd6'],
  ];
  let failed = 0;
  for (const [name, make, expected] of cases) {
    const got = fnv1a(make());
    const ok = got === expected;
    if (!ok) ++failed;
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}: ${got}${ok ? '' : ` (native ${expected})`}`);
  }

  // Pictures of 6.75 MiB and their fields, the sizes that were mapped apart: the heap must stop
  // growing after the first run.
  const large = rings(1536, 1536);
  field(large, 1536, 1536, 4, 1536, 1536);
  const heap = sdfgen.HEAPU8.length;
  for (let i = 0; i < 10; ++i) field(large, 1536, 1536, 4, 1536, 1536);
  const kept = sdfgen.HEAPU8.length === heap;
  if (!kept) ++failed;
  console.log(`${kept ? 'ok  ' : 'FAIL'} repeated large fields: heap ${heap} then ${sdfgen.HEAPU8.length} bytes`);

  if (failed > 0) {
    console.log(`${failed} failed`);
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
