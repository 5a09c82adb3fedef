// The TinySDF-compatible drawer on a canvas of known outlines: TinySDF's layout to the field,
// distances near the outline far nearer the truth than TinySDF's, and memory kept flat.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import MapboxTinySDF from '@mapbox/tiny-sdf';

import { TinySDF, distanceField, memoryBytes } from '../dist/index.mjs';
import { ready as threadsReady } from '../dist/threads.cjs';
import { GLYPHS, StubCanvas, knownOutlineError as outlineError } from './canvas_stub.mjs';

// Mapbox's class draws on an OffscreenCanvas: here the stub.
globalThis.OffscreenCanvas = StubCanvas;

const settings = [
  {},
  { fontSize: 48 },
  { fontSize: 17.5, buffer: 5, radius: 12, cutoff: 0.3 },
  { fontSize: 30, buffer: 0, radius: 4 },
];

describe('TinySDF\'s layout', () => {
  for (const options of settings) {
    for (const char of Object.keys(GLYPHS)) {
      test(`${JSON.stringify(char)} with ${JSON.stringify(options)}`, () => {
        const ours = new TinySDF(options).draw(char);
        const theirs = new MapboxTinySDF(options).draw(char);
        for (const field of ['width', 'height', 'glyphWidth', 'glyphHeight', 'glyphTop', 'glyphLeft', 'glyphAdvance']) {
          assert.equal(ours[field], theirs[field], field);
        }
        assert.ok(ours.data instanceof Uint8ClampedArray);
        assert.equal(ours.data.length, ours.width * ours.height);
        if (ours.glyphWidth === 0) assert.ok(ours.data.every((level) => level === 0), 'an empty glyph is all 0, as TinySDF has it');
      });
    }
  }

  test('either fit lays glyphs out alike, with levels of its own', () => {
    for (const options of settings) {
      const full = new TinySDF({ ...options, fit: 'full' }), edges = new TinySDF({ ...options, fit: 'edges' });
      assert.equal(edges.fit, 'edges');
      for (const char of Object.keys(GLYPHS)) {
        const a = full.draw(char), b = edges.draw(char);
        for (const field of ['width', 'height', 'glyphWidth', 'glyphHeight', 'glyphTop', 'glyphLeft', 'glyphAdvance']) {
          assert.equal(b[field], a[field], `${char} ${field} with ${JSON.stringify(options)}`);
        }
        assert.ok(b.data instanceof Uint8ClampedArray && b.data.length === a.data.length);
      }
      // A stem's square corners are where the two fits' models differ most.
      const differ = edges.draw('l').data.filter((level, i) => level !== full.draw('l').data[i]).length;
      assert.ok(differ > 0, `'l' with ${JSON.stringify(options)}: the fits' levels are the same`);
    }
  });

  test('an unknown fit is refused when the drawer is made', () => {
    assert.throws(() => new TinySDF({ fit: 'fast' }), /fit must be 'full' or 'edges' or 'corners', not "fast"/);
  });

  test('the properties TinySDF keeps', () => {
    const ours = new TinySDF({ fontSize: 20, buffer: 2.6, radius: 6, cutoff: 0.2 });
    const theirs = new MapboxTinySDF({ fontSize: 20, buffer: 2.6, radius: 6, cutoff: 0.2 });
    for (const key of ['buffer', 'radius', 'cutoff', 'size']) assert.equal(ours[key], theirs[key], key);
  });
});

// Mean and largest error allowed, in pixels: curves fit closely; a stem's square corners, which
// the fitted outline rounds, less so. TinySDF's means are 0.17 to 0.33 px on the same glyphs.
const BOUNDS = { o: [0.04, 0.15], '.': [0.06, 0.2], l: [0.08, 0.45] };

describe('levels far from the outline', () => {
  // A halo's reach: TinySDF's levels fall to 0 at radius × (1 − cutoff) outside, 6 px here, and
  // a buffer of 9 holds pixels beyond it; ours must too, within its slope's 32 levels a pixel of
  // TinySDF's own error.
  test('fall to 0 where TinySDF\'s do, beyond the coefficient', () => {
    const options = { fontSize: 24, buffer: 9, radius: 8, cutoff: 0.25 };
    for (const char of ['o', 'l', '.']) {
      const ours = new TinySDF(options).draw(char), theirs = new MapboxTinySDF(options).draw(char);
      let zeros = 0;
      theirs.data.forEach((level, i) => {
        if (level !== 0) return;
        ++zeros;
        assert.ok(ours.data[i] <= 32, `${char}: level ${ours.data[i]} at pixel ${i}, where TinySDF's is 0`);
      });
      assert.ok(zeros > 50, `${char}: ${zeros} pixels at level 0`);
    }
  });
});

describe('distances near the outline', () => {
  // Without a buffer the ink meets the cell's edge, beyond which no outline can be seen. Both fits
  // keep the same bounds: the edges fit's means are 0.013 to 0.067 px here, the full fit's 0.012
  // to 0.044 px.
  for (const fit of ['full', 'edges', 'corners']) {
    for (const options of settings.filter((o) => o.buffer !== 0)) {
      for (const char of ['o', 'l', '.']) {
        test(`${JSON.stringify(char)} with ${JSON.stringify(options)}, ${fit} fit`, () => {
          const radius = options.radius || 8, cutoff = options.cutoff || 0.25;
          const reach = Math.min(2, radius * (1 - cutoff), radius * cutoff);
          const ours = outlineError(new TinySDF({ ...options, fit }).draw(char), char, options, reach);
          const theirs = outlineError(new MapboxTinySDF(options).draw(char), char, options, reach);
          assert.ok(ours.count > 10);
          const [mean, most] = BOUNDS[char];
          assert.ok(ours.mean < mean, `mean error ${ours.mean} px (TinySDF ${theirs.mean})`);
          assert.ok(ours.most < most, `largest error ${ours.most} px (TinySDF ${theirs.most})`);
          assert.ok(ours.mean < theirs.mean / 3, `mean error ${ours.mean} px against TinySDF's ${theirs.mean}`);
        });
      }
    }
  }
});

describe('the field', () => {
  // The drawer's levels, copied straight from the module's memory into the glyph, against the
  // public call on the pixels its canvas holds after the draw, and against the threaded drawer's.
  const cases = [
    ...settings,
    { fontSize: 11, buffer: 1, radius: 3, cutoff: 0.5 },
    { fontSize: 63.3, buffer: 4, radius: 20, cutoff: 0.1 },
  ];
  for (const options of [...cases, ...cases.map((o) => ({ ...o, fit: 'edges' })), { fontSize: 40, fit: 'full' }, { ...cases[0], fit: 'corners' }]) {
    test(`distanceField's bytes on the drawn cell with ${JSON.stringify(options)}`, async () => {
      const { TinySDF: Threaded } = await threadsReady;
      const canvas = new StubCanvas(1, 1);
      const drawer = new TinySDF({ ...options, canvas });
      const threaded = new Threaded(options);
      for (const char of ['o', 'l', '.', 'o']) {
        const glyph = drawer.draw(char);
        const pixels = canvas.context.getImageData(0, 0, glyph.width, glyph.height).data;
        const expected = distanceField(pixels, glyph.width, glyph.height, { coefficient: drawer.radius / 2, mode: 'subpixel',
          coverage: 'alpha', cutoff: drawer.cutoff, fit: options.fit || 'full' }).data;
        assert.deepEqual([...glyph.data], [...expected], char);
        assert.deepEqual(threaded.draw(char).data, glyph.data, `${char}, threaded`);
      }
    });
  }
});

describe('canvases', () => {
  test('a canvas given is the one drawn on, grown to hold a cell', () => {
    const canvas = new StubCanvas(4, 4);
    const drawer = new TinySDF({ canvas, fontSize: 24 });
    assert.ok(canvas.width >= 24 + 3 * 3 && canvas.height >= 24 + 3 * 3);
    const before = canvas.context.drawn;
    const glyph = drawer.draw('o');
    assert.equal(canvas.context.drawn, before + 1);
    assert.deepEqual(glyph.data, new TinySDF({ fontSize: 24 }).draw('o').data);
  });

  test('each glyph is drawn on a cleared canvas', () => {
    const drawer = new TinySDF({ fontSize: 32 });
    const alone = new TinySDF({ fontSize: 32 }).draw('.');
    drawer.draw('o');
    drawer.draw('l');
    assert.deepEqual(drawer.draw('.').data, alone.data);
  });

  test('a long run of glyphs leaves the heap as the first left it', () => {
    const drawer = new TinySDF({ fontSize: 48 });
    for (const char of 'ol.') drawer.draw(char);
    const heap = memoryBytes();
    for (let i = 0; i < 200; ++i) drawer.draw('ol.'[i % 3]);
    assert.equal(memoryBytes(), heap);
  });
});
