// Glyphs of Mapbox's TinySDF and of sdfgen's drawer side by side: their fields, the distances of
// a 16 times larger render as the truth, their errors against it, and both magnified through the
// field with the true outline over them. Used by the demo page and by the page tests.

const FIELDS = ['width', 'height', 'glyphWidth', 'glyphHeight', 'glyphTop', 'glyphLeft', 'glyphAdvance'];

// The render 16 times larger.
export const FINE = 16;

// The options both drawers take, with TinySDF's defaults (TinySDF ignores sdfgen's fit).
export function drawerOptions(options = {}) {
  return { fontSize: 24, buffer: 3, radius: 8, cutoff: 0.25, fontFamily: 'DejaVu Sans, sans-serif', fontWeight: 'normal',
    fontStyle: 'normal', ...options };
}

// The glyph drawn 16 times larger, unhinted, at the same place in its cell: its alpha, and the signed distance
// in cell pixels at each cell pixel's centre, from the sub-pixel mode on that render (its error a
// sixteenth of the mode's own).
export function fineRender(char, glyph, o, distanceField) {
  const w = glyph.width * FINE, h = glyph.height * FINE;
  const canvas = new OffscreenCanvas(w, h);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.font = `${o.fontStyle} ${o.fontWeight} ${o.fontSize * FINE}px ${o.fontFamily}`;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  ctx.fillStyle = 'black';
  ctx.textRendering = 'geometricPrecision';
  ctx.fillText(char, (o.buffer - glyph.glyphLeft) * FINE, (o.buffer + glyph.glyphTop) * FINE);
  const image = ctx.getImageData(0, 0, w, h).data;
  const alpha = new Uint8Array(w * h);
  for (let i = 0; i < alpha.length; ++i) alpha[i] = image[4 * i + 3];
  // Column j samples the fine render at x = 16 j + 8, the cell pixel's centre; levels 32767.5 ±
  // 32767.5 d / reach, d in cell pixels.
  const reach = 2 * o.radius;
  const field = distanceField(alpha, w, h, { coefficient: reach, mode: 'subpixel', coverage: 'luma', depth: 16,
    destWidth: glyph.width, destHeight: glyph.height });
  const distance = Float32Array.from(field.data, (level) => ((level - 32767.5) / 32767.5) * reach);
  return { alpha, distance };
}

// Mean and largest difference in pixels between the glyph's levels, read as distances, and the
// truth, where the truth is within `near` pixels of the outline.
export function outlineError(glyph, truth, o, near) {
  let sum = 0, most = 0, count = 0;
  for (let i = 0; i < truth.length; ++i) {
    if (Math.abs(truth[i]) > near) continue;
    const measured = ((glyph.data[i] - 255 * (1 - o.cutoff)) * o.radius) / 255;
    const error = Math.abs(measured - truth[i]);
    sum += error;
    most = Math.max(most, error);
    ++count;
  }
  return { mean: count ? sum / count : 0, most, count };
}

// Both glyphs of `char`, the truth and their errors within 1.5 pixels of the outline.
export function compareGlyph(char, options, { TinySDF, MapboxTinySDF, distanceField }) {
  const o = drawerOptions(options);
  const ours = new TinySDF(o).draw(char);
  const theirs = new MapboxTinySDF(o).draw(char);
  const layoutSame = FIELDS.every((field) => ours[field] === theirs[field]);
  const result = { char, ours, theirs, layoutSame, options: o };
  if (!layoutSame || ours.glyphWidth === 0 || ours.glyphHeight === 0) return result;
  const fine = fineRender(char, ours, o, distanceField);
  const near = Math.min(1.5, o.radius * o.cutoff, o.radius * (1 - o.cutoff));
  return { ...result, fine, oursError: outlineError(ours, fine.distance, o, near),
    theirsError: outlineError(theirs, fine.distance, o, near) };
}

// Level of the field at (x, y) in cell pixels, bilinear between pixel centres, edges clamped.
function sample(glyph, x, y) {
  const fx = Math.min(Math.max(x - 0.5, 0), glyph.width - 1), fy = Math.min(Math.max(y - 0.5, 0), glyph.height - 1);
  const x0 = Math.floor(fx), y0 = Math.floor(fy), x1 = Math.min(x0 + 1, glyph.width - 1), y1 = Math.min(y0 + 1, glyph.height - 1);
  const tx = fx - x0, ty = fy - y0, d = glyph.data, w = glyph.width;
  const top = d[y0 * w + x0] * (1 - tx) + d[y0 * w + x1] * tx;
  const bottom = d[y1 * w + x0] * (1 - tx) + d[y1 * w + x1] * tx;
  return top * (1 - ty) + bottom * ty;
}

// The glyph magnified `scale` times through its field into `image` (RGBA, `stride` pixels a row) at
// (left, top): ink where the level passes the outline's, over one screen pixel, and in red where
// the fine render's outline runs.
function drawMagnified(image, stride, left, top, glyph, fine, o, scale) {
  const edge = 255 * (1 - o.cutoff), perPixel = 255 / o.radius / scale;
  const fw = glyph.width * FINE;
  const fineAlpha = (u, v) => fine.alpha[Math.min(Math.floor(((v + 0.5) * FINE) / scale), glyph.height * FINE - 1) * fw +
    Math.min(Math.floor(((u + 0.5) * FINE) / scale), fw - 1)];
  for (let v = 0; v < glyph.height * scale; ++v) {
    for (let u = 0; u < glyph.width * scale; ++u) {
      const level = sample(glyph, (u + 0.5) / scale, (v + 0.5) / scale);
      const ink = Math.min(1, Math.max(0, (level - edge) / perPixel + 0.5));
      const p = 4 * ((top + v) * stride + left + u);
      let r = 255 * (1 - ink), g = r, b = r;
      if (fine) {
        const here = fineAlpha(u, v) >= 128;
        if (here !== (fineAlpha(u + 1, v) >= 128) || here !== (fineAlpha(u, v + 1) >= 128)) [r, g, b] = [230, 30, 30];
      }
      image[p] = r;
      image[p + 1] = g;
      image[p + 2] = b;
      image[p + 3] = 255;
    }
  }
}

// Draws TinySDF's glyphs (top row) and sdfgen's (bottom row) magnified on the canvas, which is
// sized to hold them; resolves when drawn.
export function drawComparison(canvas, compared, scale) {
  const gap = 8, label = 18;
  const width = compared.reduce((sum, c) => sum + c.ours.width * scale + gap, gap);
  const rowHeight = Math.max(1, ...compared.map((c) => c.ours.height)) * scale;
  canvas.width = width;
  canvas.height = 2 * (rowHeight + label) + gap;
  const ctx = canvas.getContext('2d');
  const image = ctx.createImageData(canvas.width, canvas.height);
  image.data.fill(255);
  let left = gap;
  for (const c of compared) {
    drawMagnified(image.data, canvas.width, left, label, c.theirs, c.fine, c.options, scale);
    drawMagnified(image.data, canvas.width, left, 2 * label + rowHeight + gap, c.ours, c.fine, c.options, scale);
    left += c.ours.width * scale + gap;
  }
  ctx.putImageData(image, 0, 0);
  ctx.fillStyle = '#333';
  ctx.font = '13px DejaVu Sans, sans-serif';
  ctx.fillText('TinySDF', gap, 13);
  ctx.fillText('sdfgen (sub-pixel)', gap, label + rowHeight + gap + 13);
}
