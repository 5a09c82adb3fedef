// distanceField against the native tool's bytes on the same pixels, both modes and depths, and
// its refusals.

import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';

import { readFileSync } from 'node:fs';

import bench from '../bench/built/core.node.cjs';
import { distanceField, memoryBytes } from '../dist/index.mjs';
import { alphaShape, colourRings, discWithHole, greyShape, haveTool, noise, toolField, toolPath } from './support.mjs';

const require = createRequire(import.meta.url);

const pictures = {
  dot: { w: 1, h: 1, pixels: Uint8Array.of(255) },
  darkDot: { w: 1, h: 1, pixels: Uint8Array.of(0) },
  line: { w: 7, h: 1, pixels: Uint8Array.of(0, 0, 255, 255, 255, 0, 0) },
  greyDisc: { w: 120, h: 90, pixels: greyShape(120, 90, discWithHole(120, 90)) },
  alphaDisc: { w: 97, h: 131, pixels: alphaShape(97, 131, discWithHole(97, 131)) },
  rings: { w: 200, h: 150, pixels: colourRings(200, 150) },
  noise: { w: 64, h: 48, pixels: noise(64, 48, 7) },
  large: { w: 1024, h: 1024, pixels: greyShape(1024, 1024, discWithHole(1024, 1024)) },
};

// [picture, options]: every option of the tool in both modes, at both depths.
const cases = [
  ['dot', { coefficient: 1 }],
  ['darkDot', { coefficient: 3, depth: 16 }],
  ['dot', { coefficient: 1, mode: 'subpixel' }],
  ['line', { coefficient: 2, destWidth: 3 }],
  ['line', { coefficient: 2, mode: 'subpixel', depth: 16 }],
  ['greyDisc', { coefficient: 4 }],
  ['greyDisc', { coefficient: 4, threshold: 128 }],
  ['greyDisc', { coefficient: 4, threshold: 128, depth: 16, destWidth: 60, destHeight: 45 }],
  ['greyDisc', { coefficient: 6, mode: 'subpixel' }],
  ['greyDisc', { coefficient: 6, mode: 'subpixel', depth: 16, cutoff: 0.25 }],
  ['greyDisc', { coefficient: 2.5, mode: 'subpixel', destWidth: 30, destHeight: 23 }],
  ['alphaDisc', { coefficient: 8, threshold: 100, coverage: 'alpha' }],
  ['alphaDisc', { coefficient: 8, threshold: 100, coverage: 'alpha', cutoff: 0.75 }],
  ['alphaDisc', { coefficient: 4, mode: 'subpixel' }],
  ['alphaDisc', { coefficient: 4, mode: 'subpixel', coverage: 'alpha', depth: 16, destWidth: 50, destHeight: 66 }],
  ['rings', { coefficient: 8 }],
  ['rings', { coefficient: 3, destWidth: 50, destHeight: 30, depth: 16 }],
  ['rings', { coefficient: 100, destWidth: 40, destHeight: 30 }],
  ['rings', { coefficient: 5, threshold: 60, coverage: 'luma', cutoff: 0.4 }],
  ['rings', { coefficient: 5, mode: 'subpixel', coverage: 'luma' }],
  ['rings', { coefficient: 5, mode: 'subpixel', coverage: 'alpha', cutoff: 0.6, depth: 16 }],
  ['noise', { coefficient: 2 }],
  ['noise', { coefficient: 2, mode: 'subpixel', destWidth: 33, destHeight: 17 }],
  ['dot', { coefficient: 1, padding: 2 }],
  ['line', { coefficient: 2, mode: 'subpixel', padding: 1, destWidth: 5 }],
  ['greyDisc', { coefficient: 4, padding: 3, depth: 16 }],
  ['greyDisc', { coefficient: 4, padding: 5, mode: 'subpixel', destWidth: 40, destHeight: 30 }],
  ['alphaDisc', { coefficient: 3, padding: 2, threshold: 128, coverage: 'alpha', cutoff: 0.3 }],
  ['rings', { coefficient: 6, padding: 4, mode: 'subpixel', coverage: 'alpha', depth: 16, destWidth: 100, destHeight: 75 }],
  ['large', { coefficient: 16 }],
  ['large', { coefficient: 16, mode: 'subpixel', depth: 16 }],
  ['large', { coefficient: 4, mode: 'subpixel', destWidth: 256, destHeight: 256, cutoff: 0.3 }],
  ['line', { coefficient: 2, mode: 'subpixel', fit: 'edges', padding: 1 }],
  ['greyDisc', { coefficient: 6, mode: 'subpixel', fit: 'edges' }],
  ['greyDisc', { coefficient: 6, mode: 'subpixel', fit: 'full', depth: 16, cutoff: 0.25 }],
  ['greyDisc', { coefficient: 4, mode: 'subpixel', fit: 'edges', depth: 16, cutoff: 0.25, padding: 3, destWidth: 40, destHeight: 30 }],
  ['alphaDisc', { coefficient: 4, mode: 'subpixel', fit: 'edges', coverage: 'alpha', padding: 2 }],
  ['rings', { coefficient: 5, mode: 'subpixel', fit: 'edges', coverage: 'luma', cutoff: 0.6 }],
  ['rings', { coefficient: 6, mode: 'subpixel', fit: 'edges', coverage: 'alpha', depth: 16, padding: 4, destWidth: 100, destHeight: 75 }],
  ['noise', { coefficient: 2, mode: 'subpixel', fit: 'edges', destWidth: 33, destHeight: 17 }],
  ['large', { coefficient: 4, mode: 'subpixel', fit: 'edges', destWidth: 256, destHeight: 256, cutoff: 0.3 }],
  ['greyDisc', { coefficient: 6, mode: 'subpixel', fit: 'corners' }],
  ['alphaDisc', { coefficient: 4, mode: 'subpixel', fit: 'corners', coverage: 'alpha', depth: 16, padding: 2 }],
  ['rings', { coefficient: 5, mode: 'subpixel', fit: 'corners', coverage: 'luma', cutoff: 0.6, destWidth: 100, destHeight: 75 }],
  ['noise', { coefficient: 2, mode: 'subpixel', fit: 'corners', destWidth: 33, destHeight: 17 }],
];

describe('the native tool\'s bytes', { skip: haveTool() ? false : `no native tool at ${toolPath()}: build it first (make build)` }, () => {
  for (const [name, options] of cases) {
    test(`${name} ${JSON.stringify(options)}`, () => {
      const { w, h, pixels } = pictures[name];
      const field = distanceField(pixels, w, h, options);
      const padding = options.padding || 0;
      assert.equal(field.width, (options.destWidth || w) + 2 * padding);
      assert.equal(field.height, (options.destHeight || h) + 2 * padding);
      assert.ok(field.data instanceof (options.depth === 16 ? Uint16Array : Uint8Array));
      const expected = toolField(pixels, w, h, options);
      assert.equal(field.data.length, expected.length);
      const differ = field.data.findIndex((level, i) => level !== expected[i]);
      assert.equal(differ, -1, `first difference at ${differ}: ${field.data[differ]} against the tool's ${expected[differ]}`);
    });
  }
});

describe('the sub-pixel mode\'s fits', () => {
  test('the edges and corners fits measure a picture with corners otherwise than the full fit, of the same size', () => {
    const { w, h, pixels } = pictures.greyDisc;
    for (const fit of ['edges', 'corners']) {
      for (const depth of [8, 16]) {
        const full = distanceField(pixels, w, h, { coefficient: 6, mode: 'subpixel', depth });
        const other = distanceField(pixels, w, h, { coefficient: 6, mode: 'subpixel', fit, depth });
        assert.deepEqual([other.width, other.height], [full.width, full.height]);
        const differ = other.data.filter((level, i) => level !== full.data[i]).length;
        assert.ok(differ > 20, `${differ} levels differ at depth ${depth} with the ${fit} fit`);
      }
    }
  });

  test('fit: \'full\' is the sub-pixel mode\'s default', () => {
    const { w, h, pixels } = pictures.alphaDisc;
    assert.deepEqual(distanceField(pixels, w, h, { coefficient: 4, mode: 'subpixel', fit: 'full' }).data,
      distanceField(pixels, w, h, { coefficient: 4, mode: 'subpixel' }).data);
  });
});

describe('pixels in any buffer', () => {
  test('a Uint8ClampedArray, and a view into a larger buffer, give the bytes of a Uint8Array', () => {
    const { w, h, pixels } = pictures.alphaDisc;
    const options = { coefficient: 4, mode: 'subpixel' };
    const expected = distanceField(pixels, w, h, options).data;
    assert.deepEqual(distanceField(new Uint8ClampedArray(pixels), w, h, options).data, expected);
    const larger = new Uint8Array(pixels.length + 11);
    larger.set(pixels, 5);
    assert.deepEqual(distanceField(larger.subarray(5, 5 + pixels.length), w, h, options).data, expected);
  });

  test('the CommonJS entry point is the same module', () => {
    assert.equal(require('../dist/index.cjs').distanceField, distanceField);
  });
});

describe('refusals', () => {
  const grey = new Uint8Array(12), rgba = new Uint8Array(48);
  const refusals = [
    ['pixels of another type', () => distanceField([0, 255], 2, 1, { coefficient: 1 }), /Uint8Array or a Uint8ClampedArray/],
    ['a Float32Array', () => distanceField(new Float32Array(12), 4, 3, { coefficient: 1 }), /Uint8Array/],
    ['a length of neither grey nor RGBA', () => distanceField(new Uint8Array(13), 4, 3, { coefficient: 1 }), /13 bytes for 4 × 3 pixels: grey takes 12, RGBA 48/],
    ['a width of 0', () => distanceField(grey, 0, 3, { coefficient: 1 }), /width must be a whole number/],
    ['a fractional height', () => distanceField(grey, 4, 2.5, { coefficient: 1 }), /height must be a whole number/],
    ['no options', () => distanceField(grey, 4, 3), /options must be an object/],
    ['no coefficient', () => distanceField(grey, 4, 3, {}), /coefficient must be a positive finite number, not undefined/],
    ['a coefficient of 0', () => distanceField(grey, 4, 3, { coefficient: 0 }), /coefficient must be a positive/],
    ['a negative coefficient', () => distanceField(grey, 4, 3, { coefficient: -2 }), /coefficient must be a positive/],
    ['a NaN coefficient', () => distanceField(grey, 4, 3, { coefficient: NaN }), /coefficient must be a positive/],
    ['an infinite coefficient', () => distanceField(grey, 4, 3, { coefficient: Infinity }), /finite/],
    ['a coefficient without finite levels', () => distanceField(grey, 4, 3, { coefficient: 1e-39 }), /out of range .* levels are not finite/],
    ['a wider field', () => distanceField(grey, 4, 3, { coefficient: 1, destWidth: 5 }), /cannot be larger than the pixels \(4 × 3\)/],
    ['a taller field', () => distanceField(grey, 4, 3, { coefficient: 1, destHeight: 4 }), /cannot be larger/],
    ['a field width of 0', () => distanceField(grey, 4, 3, { coefficient: 1, destWidth: 0 }), /destWidth must be a whole number from 1 to 4/],
    ['an unknown mode', () => distanceField(grey, 4, 3, { coefficient: 1, mode: 'fast' }), /mode must be 'exact' or 'subpixel', not "fast"/],
    ['an unknown coverage', () => distanceField(grey, 4, 3, { coefficient: 1, coverage: 'red' }), /coverage must be 'luma' or 'alpha'/],
    ['a threshold of 256', () => distanceField(grey, 4, 3, { coefficient: 1, threshold: 256 }), /threshold must be a whole number from 0 to 255/],
    ['a threshold in the sub-pixel mode', () => distanceField(grey, 4, 3, { coefficient: 1, threshold: 9, mode: 'subpixel' }), /sub-pixel mode reads the coverage/],
    ['a cutoff of 0', () => distanceField(grey, 4, 3, { coefficient: 1, cutoff: 0 }), /cutoff must be a number between 0 and 1/],
    ['a cutoff of 1', () => distanceField(grey, 4, 3, { coefficient: 1, cutoff: 1 }), /cutoff must be/],
    ['a depth of 12', () => distanceField(grey, 4, 3, { coefficient: 1, depth: 12 }), /depth must be 8 or 16/],
    ['an unknown option', () => distanceField(grey, 4, 3, { coefficient: 1, radius: 8 }), /unknown option radius/],
    ['alpha of grey pixels in the sub-pixel mode', () => distanceField(grey, 4, 3, { coefficient: 1, mode: 'subpixel', coverage: 'alpha' }), /refused the field: no alpha channel/],
    ['an alpha threshold of grey pixels', () => distanceField(grey, 4, 3, { coefficient: 1, threshold: 9, coverage: 'alpha' }), /no alpha channel/],
    ['a negative padding', () => distanceField(grey, 4, 3, { coefficient: 1, padding: -1 }), /padding must be a whole number from 0 to 4096/],
    ['a fractional padding', () => distanceField(grey, 4, 3, { coefficient: 1, padding: 1.5 }), /padding must be/],
    ['an unknown fit', () => distanceField(grey, 4, 3, { coefficient: 1, mode: 'subpixel', fit: 'fast' }), /fit must be 'full' or 'edges' or 'corners', not "fast"/],
    ['a fit that is no word', () => distanceField(grey, 4, 3, { coefficient: 1, mode: 'subpixel', fit: 1 }), /fit must be 'full' or 'edges' or 'corners', not 1/],
    ['the corners fit in the exact mode', () => distanceField(grey, 4, 3, { coefficient: 1, fit: 'corners' }), /exact mode has none/],
    ['the edges fit in the exact mode', () => distanceField(grey, 4, 3, { coefficient: 1, fit: 'edges' }), /exact mode has none: give fit 'edges' with mode: 'subpixel'/],
    ['the full fit in the exact mode', () => distanceField(rgba, 4, 3, { coefficient: 1, mode: 'exact', fit: 'full' }), /exact mode has none/],
    ['a fit with a threshold', () => distanceField(grey, 4, 3, { coefficient: 1, threshold: 9, fit: 'edges' }), /exact mode has none/],
    ['a negative thread count', () => distanceField(rgba, 4, 3, { coefficient: 1, threads: -1 }), /threads must be a whole number/],
  ];
  for (const [name, call, message] of refusals) {
    test(name, () => assert.throws(call, message));
  }

  test('the library\'s reason comes with its Error', () => {
    assert.throws(() => distanceField(grey, 4, 3, { coefficient: 1, mode: 'subpixel', coverage: 'alpha' }),
      (error) => error instanceof Error && error.reason === 'no alpha channel');
  });
});

describe('memory', () => {
  test('a long run of large fields, refusals among them, leaves the heap as the first left it', () => {
    const { w, h, pixels } = pictures.large;
    const rgba = alphaShape(512, 512, discWithHole(512, 512));
    const run = () => {
      distanceField(pixels, w, h, { coefficient: 8 });
      distanceField(pixels, w, h, { coefficient: 8, mode: 'subpixel', depth: 16 });
      distanceField(rgba, 512, 512, { coefficient: 8, threshold: 128, depth: 16 });
      assert.throws(() => distanceField(pixels, w, h, { coefficient: 8, mode: 'subpixel', coverage: 'alpha' }));
    };
    run();
    const heap = memoryBytes();
    for (let i = 0; i < 12; ++i) run();
    assert.equal(memoryBytes(), heap);
  });
});

describe('a memory grown by another thread', () => {
  // A worker of the threaded module grows the memory without the views of the glue on the calling
  // thread; here the memory is grown from outside the glue alike, so that the next blocks lie past
  // its views, and the fields must still be the one-thread module's.
  const sizes = [[40, 30], [1100, 1000], [2000, 1500]];
  for (const [w, h] of sizes) {
    test(`${w} × ${h} after the memory grew by 32 MiB`, () => {
      const core = {};
      bench.createCore(Object.assign(core, { wasmBinary: readFileSync(new URL('../dist/sdfgen.wasm', import.meta.url)) }));
      core.wasmMemory = Object.values(core.asm).find((e) => e instanceof WebAssembly.Memory);
      core.wasmMemory.grow(512);
      assert.notEqual(core.HEAPU8.buffer, core.wasmMemory.buffer, 'the views are stale');
      const pixels = greyShape(w, h, discWithHole(w, h));
      const fieldInto = bench.fieldMaker(core, 1);
      for (const options of [{ coefficient: 6 }, { coefficient: 6, mode: 'subpixel', depth: 16 }]) {
        assert.deepEqual(fieldInto(pixels, w, h, options).data, distanceField(pixels, w, h, options).data, JSON.stringify(options));
      }
    });
  }
});

describe('the threaded entry point', () => {
  test('gives the one-thread bytes for any thread count, as ES module and CommonJS', async () => {
    const threads = await import('../dist/threads.mjs');
    const { ready } = require('../dist/threads.cjs');
    const fromRequire = await ready;
    for (const [name, options] of cases.filter(([picture]) => ['greyDisc', 'rings', 'large'].includes(picture))) {
      const { w, h, pixels } = pictures[name];
      const expected = distanceField(pixels, w, h, options).data;
      for (const count of [0, 1, 2, 5]) {
        assert.deepEqual(threads.distanceField(pixels, w, h, { ...options, threads: count }).data, expected, `${name} on ${count}`);
      }
      assert.deepEqual(fromRequire.distanceField(pixels, w, h, options).data, expected, name);
    }
  });
});
