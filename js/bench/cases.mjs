// The benchmark's cases, run alike in Node and in Chromium: Mapbox's TinySDF against sdfgen on the
// same alpha (a canvas of TinySDF's fed the picture), and per glyph with TinySDF's drawer and
// sdfgen's with each fit; medians of `runs` timed calls (or alternated rounds) after one untimed,
// and the error near the outline against the truth.

// A disc with a square hole, anti-aliased at 8 × 8 points a pixel, in an n × n cell whose margin
// of `buffer` pixels is empty; its signed distance in pixels (positive inside) and RGBA alpha.
export function discPicture(n, buffer) {
  const cx = n / 2 + 0.37, cy = n / 2 - 0.21, r = (n - 2 * buffer) * 0.4, s = r * 0.35;
  const distance = (x, y) => {
    const disc = r - Math.hypot(x - cx, y - cy);
    const dx = Math.abs(x - cx) - s, dy = Math.abs(y - cy) - s;
    const outsideHole = dx > 0 || dy > 0 ? Math.hypot(Math.max(dx, 0), Math.max(dy, 0)) : Math.max(dx, dy);
    return Math.min(disc, outsideHole);
  };
  const rgba = new Uint8ClampedArray(4 * n * n);
  for (let y = 0; y < n; ++y) {
    for (let x = 0; x < n; ++x) {
      const centre = distance(x + 0.5, y + 0.5);
      let inside = centre > 0 ? 64 : 0;
      if (Math.abs(centre) < 0.75) {
        inside = 0;
        for (let j = 0; j < 8; ++j) for (let i = 0; i < 8; ++i) if (distance(x + (i + 0.5) / 8, y + (j + 0.5) / 8) > 0) ++inside;
      }
      rgba[4 * (y * n + x) + 3] = Math.round((inside * 255) / 64);
    }
  }
  return { rgba, distance };
}

// A canvas of TinySDF's whose context draws nothing and reads back the picture given: its
// measureText gives the glyph box the cell minus the buffer, its getImageData the picture's alpha.
function fedCanvas(picture, n, buffer) {
  const inner = n - 2 * buffer;
  const region = new Uint8ClampedArray(4 * inner * inner);
  for (let y = 0; y < inner; ++y) region.set(picture.subarray(4 * ((y + buffer) * n + buffer), 4 * ((y + buffer) * n + buffer + inner)), 4 * y * inner);
  const context = {
    measureText: () => ({ width: inner, actualBoundingBoxLeft: 0, actualBoundingBoxRight: inner, actualBoundingBoxAscent: inner,
      actualBoundingBoxDescent: 0 }),
    clearRect() {},
    fillText() {},
    getImageData: () => ({ data: region, width: inner, height: inner }),
  };
  return { getContext: () => context };
}

// Median milliseconds of `runs` calls of f after one untimed.
export function median(f, runs) {
  f();
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const start = performance.now();
    f();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[runs >> 1];
}

// Mean error in pixels of levels (255 × (1 − cutoff) on the outline, 255 / radius a pixel) against
// the truth, at pixel centres within 1.5 pixels of the outline.
export function levelError(data, n, truth, radius, cutoff) {
  let sum = 0, count = 0;
  for (let y = 0; y < n; ++y) {
    for (let x = 0; x < n; ++x) {
      const d = truth(x + 0.5, y + 0.5);
      if (Math.abs(d) > 1.5) continue;
      sum += Math.abs(((data[y * n + x] - 255 * (1 - cutoff)) * radius) / 255 - d);
      ++count;
    }
  }
  return sum / count;
}

// Rows of the transform on the same n × n alpha: TinySDF's draw, the exact mode (alpha threshold
// 128) and the sub-pixel mode, each with its time, its ratio to TinySDF's and its outline error.
// `threaded`, when given, is the threaded entry point's distanceField, timed too.
export function transformRows({ distanceField, MapboxTinySDF, threaded = null }, n, runs) {
  const buffer = 3, radius = 8, cutoff = 0.25;
  const { rgba, distance } = discPicture(n, buffer);
  class FedTinySDF extends MapboxTinySDF {
    _createCanvas() {
      return fedCanvas(rgba, n, buffer);
    }
  }
  const tiny = new FedTinySDF({ fontSize: n - 4 * buffer, buffer, radius, cutoff });
  const theirs = tiny.draw('x');
  if (theirs.width !== n || theirs.height !== n) throw new Error(`TinySDF's cell is ${theirs.width} × ${theirs.height}, not ${n}²`);
  const exact = { coefficient: radius / 2, threshold: 128, coverage: 'alpha', cutoff };
  const subpixel = { coefficient: radius / 2, mode: 'subpixel', coverage: 'alpha', cutoff };
  const base = median(() => tiny.draw('x'), runs);
  const rows = [{ what: `TinySDF ${n}²`, ms: base, ratio: 1, error: levelError(theirs.data, n, distance, radius, cutoff) }];
  const made = [['exact', exact, distanceField], ['sub-pixel', subpixel, distanceField]];
  if (threaded) made.push(['exact, threads', exact, threaded], ['sub-pixel, threads', subpixel, threaded]);
  for (const [name, options, make] of made) {
    const ms = median(() => make(rgba, n, n, options), runs);
    rows.push({ what: `sdfgen ${name} ${n}²`, ms, ratio: base / ms, error: levelError(make(rgba, n, n, options).data, n, distance, radius, cutoff) });
  }
  return rows;
}

// Rows of whole glyphs, drawn and converted, at one font size: TinySDF's draw and sdfgen's with
// each fit, each the median over `runs` rounds, the drawers alternated round by round, of the
// time per glyph of `chars`; errors from `error(char, glyph)` averaged over the glyphs where it is known.
export function glyphRows({ TinySDF, MapboxTinySDF }, fontSize, chars, runs, error = null) {
  const options = { fontSize, buffer: 3, radius: 8, cutoff: 0.25, fontFamily: 'DejaVu Sans, sans-serif' };
  const drawers = [['TinySDF', new MapboxTinySDF(options)], ['sdfgen full', new TinySDF({ ...options, fit: 'full' })],
    ['sdfgen corners', new TinySDF({ ...options, fit: 'corners' })], ['sdfgen edges', new TinySDF({ ...options, fit: 'edges' })]];
  const drawAll = (drawer) => { for (const c of chars) drawer.draw(c); };
  const times = drawers.map(([, drawer]) => (drawAll(drawer), []));
  for (let round = 0; round < runs; ++round) {
    drawers.forEach(([, drawer], i) => {
      const start = performance.now();
      drawAll(drawer);
      times[i].push((performance.now() - start) / chars.length);
    });
  }
  const perGlyph = times.map((t) => t.sort((a, b) => a - b)[runs >> 1]);
  return drawers.map(([name, drawer], i) => {
    let mean = null;
    if (error) {
      const errors = [...chars].map((c) => error(c, drawer.draw(c), options)).filter((e) => e !== null);
      mean = errors.reduce((a, b) => a + b, 0) / errors.length;
    }
    return { what: `${name} glyph at ${fontSize} px`, ms: perGlyph[i], ratio: perGlyph[0] / perGlyph[i], error: mean };
  });
}

// The rows as lines of a table; `runs` says how many calls (or rounds) each median is of.
export function formatRows(title, rows, runs) {
  const lines = [`${title} (medians of ${runs} runs after one untimed; ratio = TinySDF's time / this one's)`,
    '  case                            ms       ratio   error near the outline (px)'];
  for (const r of rows) {
    lines.push(`  ${r.what.padEnd(30)} ${r.ms.toFixed(3).padStart(9)} ${r.ratio.toFixed(2).padStart(9)}x   ${r.error === null ? '-' : r.error.toFixed(3)}`);
  }
  return lines.join('\n');
}
