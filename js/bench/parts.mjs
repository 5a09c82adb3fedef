// The parts of a glyph's draw() timed one at a time on the same glyphs, alternated round by round:
// TinySDF's whole draw, the package's whole draw with either fit, then each step the package's draw takes (the
// glyph measured, drawn and read back, the pixels copied into the module's memory, the module's
// call, the field copied out, and the rest of the call: options, sizes, blocks and their freeing).

// Medians over `runs` rounds of each part's time per glyph of `chars`, in microseconds; `core` is
// an instantiated module of the package's, `TinySDF` the package's class, `MapboxTinySDF` theirs.
export function partRows({ core, fieldMaker, TinySDF, MapboxTinySDF }, fontSize, chars, runs) {
  const options = { fontSize, buffer: 3, radius: 8, cutoff: 0.25, fontFamily: 'DejaVu Sans, sans-serif' };
  const theirs = new MapboxTinySDF(options);
  const ours = new TinySDF({ ...options, fit: 'full' });
  const edges = new TinySDF({ ...options, fit: 'edges' });
  const drawer = new TinySDF(options);
  const { ctx, buffer } = drawer;
  const field = { coefficient: options.radius / 2, mode: 'subpixel', coverage: 'alpha', cutoff: options.cutoff };
  const distanceField = fieldMaker(core, 1);
  // Each glyph's cell, its picture and its blocks in the module's memory, made once.
  const glyphs = [...chars].map((char) => {
    const m = drawer.measuring.measureText(char);
    const glyphTop = Math.ceil(m.actualBoundingBoxAscent), glyphLeft = Math.floor(-m.actualBoundingBoxLeft);
    const glyphWidth = Math.max(0, Math.min(drawer.maxGlyphDim, Math.ceil(m.actualBoundingBoxRight) - glyphLeft));
    const glyphHeight = Math.max(0, Math.min(drawer.maxGlyphDim, glyphTop + Math.ceil(m.actualBoundingBoxDescent)));
    const width = glyphWidth + 2 * buffer, height = glyphHeight + 2 * buffer;
    ctx.clearRect(0, 0, drawer.canvas.width, drawer.canvas.height);
    ctx.textRendering = 'geometricPrecision';
    ctx.fillText(char, buffer - glyphLeft, buffer + glyphTop);
    const rgba = ctx.getImageData(0, 0, width, height).data.slice();
    const source = core._malloc(rgba.length), grey = core._malloc(width * height), out = core._malloc(width * height);
    core.HEAPU8.set(rgba, source);
    return { char, glyphTop, glyphLeft, width, height, rgba, source, grey, out };
  }).filter((g) => g.width > 2 * buffer && g.height > 2 * buffer);
  // Each part repeated over the glyphs to 30 calls a round at least, well past the timer's steps
  // (5 us in a cross-origin isolated page).
  const repeat = Math.ceil(30 / glyphs.length);
  const each = (f) => () => { for (let r = 0; r < repeat; ++r) for (const g of glyphs) f(g); };
  const parts = [
    ['TinySDF draw()', each((g) => theirs.draw(g.char))],
    ['sdfgen draw(), full fit', each((g) => ours.draw(g.char))],
    ['sdfgen draw(), edges fit', each((g) => edges.draw(g.char))],
    ['  measureText', each((g) => drawer.measuring.measureText(g.char))],
    // The canvas draws when it is read: the two timed together, then the reading alone.
    ['  fillText and getImageData', each((g) => {
      ctx.clearRect(0, 0, drawer.canvas.width, drawer.canvas.height);
      ctx.textRendering = 'geometricPrecision';
      ctx.fillText(g.char, buffer - g.glyphLeft, buffer + g.glyphTop);
      ctx.getImageData(0, 0, g.width, g.height);
    })],
    ['  the same, hinted', each((g) => {
      ctx.clearRect(0, 0, drawer.canvas.width, drawer.canvas.height);
      ctx.textRendering = 'auto';
      ctx.fillText(g.char, buffer - g.glyphLeft, buffer + g.glyphTop);
      ctx.getImageData(0, 0, g.width, g.height);
    })],
    ['  getImageData alone', each((g) => ctx.getImageData(0, 0, g.width, g.height))],
    ['  both, on one context switching textRendering', each((g) => {
      ctx.textRendering = 'auto';
      ctx.measureText(g.char);
      ctx.clearRect(0, 0, drawer.canvas.width, drawer.canvas.height);
      ctx.textRendering = 'geometricPrecision';
      ctx.fillText(g.char, buffer - g.glyphLeft, buffer + g.glyphTop);
      ctx.getImageData(0, 0, g.width, g.height);
    })],
    ['  copy in, RGBA', each((g) => core.HEAPU8.set(g.rgba, g.source))],
    ['  copy in, the alpha alone', each((g) => {
      const heap = core.HEAPU8, { rgba, grey } = g;
      for (let i = 0, n = rgba.length >> 2; i < n; ++i) heap[grey + i] = rgba[4 * i + 3];
    })],
    ['  malloc and free of two blocks', each((g) => {
      const a = core._malloc(g.rgba.length), b = core._malloc(g.width * g.height);
      core._free(a);
      core._free(b);
    })],
    ['  the module\'s call', each((g) => core._sdfgen_package_field(g.source, g.width, g.height, 4, field.coefficient, g.width,
      g.height, 1, 1, -1, field.cutoff, 0, 0, 0, 1, g.out))],
    ['  the module\'s call, edges fit', each((g) => core._sdfgen_package_field(g.source, g.width, g.height, 4, field.coefficient,
      g.width, g.height, 1, 1, -1, field.cutoff, 0, 1, 0, 1, g.out))],
    // The same call with the glyph drawn and read before it, as in draw(), which leaves less of
    // the module's code and data in the caches.
    ['  the call after fillText and getImageData', each((g) => {
      ctx.clearRect(0, 0, drawer.canvas.width, drawer.canvas.height);
      ctx.textRendering = 'geometricPrecision';
      ctx.fillText(g.char, buffer - g.glyphLeft, buffer + g.glyphTop);
      ctx.getImageData(0, 0, g.width, g.height);
      core._sdfgen_package_field(g.source, g.width, g.height, 4, field.coefficient, g.width, g.height, 1, 1, -1, field.cutoff, 0,
        0, 0, 1, g.out);
    })],
    ['  copy out, through a Uint8Array', each((g) => {
      const data = new Uint8Array(g.width * g.height);
      data.set(core.HEAPU8.subarray(g.out, g.out + data.length));
      new Uint8ClampedArray(data.length).set(data);
    })],
    ['  copy out, straight to the glyph', each((g) => {
      new Uint8ClampedArray(g.width * g.height).set(core.HEAPU8.subarray(g.out, g.out + g.width * g.height));
    })],
    ['  distanceField()', each((g) => distanceField(g.rgba, g.width, g.height, field))],
  ];
  const times = parts.map(() => []);
  for (const [, f] of parts) f();
  for (let round = 0; round < runs; ++round) {
    parts.forEach(([, f], i) => {
      const start = performance.now();
      f();
      times[i].push(((performance.now() - start) * 1000) / (repeat * glyphs.length));
    });
  }
  for (const g of glyphs) {
    for (const block of [g.source, g.grey, g.out]) core._free(block);
  }
  const medians = times.map((t) => t.sort((a, b) => a - b)[t.length >> 1]);
  const median = (name) => medians[parts.findIndex(([what]) => what === `  ${name}`)];
  const rows = parts.map(([what], i) => ({ what, us: medians[i] }));
  rows.push({ what: '  the call\'s more after drawing', us: median('the call after fillText and getImageData') -
    median('fillText and getImageData') - median('the module\'s call') });
  rows.push({ what: '  distanceField() less the call', us: median('distanceField()') - median('the module\'s call') });
  return { rows, glyphs: glyphs.length, base: medians[0] };
}

// The parts as lines of a table: microseconds a glyph and the share of TinySDF's whole draw.
export function formatParts(title, { rows, glyphs, base }, runs) {
  const lines = [`${title}: ${glyphs} glyphs, medians of ${runs} rounds, each part timed alone, alternated`,
    '  part                                          us a glyph   / TinySDF draw()'];
  for (const r of rows) lines.push(`  ${r.what.padEnd(46)} ${r.us.toFixed(1).padStart(9)} ${(r.us / base).toFixed(2).padStart(9)}x`);
  return lines.join('\n');
}
