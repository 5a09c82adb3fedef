// A glyph drawer with the constructor options, draw() and fields of Mapbox's TinySDF 2, whose
// glyphs it lays out the same way (cell, buffer, top, left, advance), the distances measured by the
// sub-pixel mode from the alpha a canvas draws. Unlike TinySDF it reads the whole cell, so that ink
// past the measured box is kept, and draws the glyph unhinted.

import { FITS, oneOf } from './field.js';

// A canvas of size × size pixels: an OffscreenCanvas where there is one, else a page's canvas.
function createCanvas(size) {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(size, size);
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = size;
  return canvas;
}

// The TinySDF-compatible class over fieldInto, distanceField with the array to fill as a fifth argument.
export function glyphClass(fieldInto) {
  return class TinySDF {
    // TinySDF's options with its defaults; `canvas`, when given, is drawn on instead of a new one;
    // `fit`, the sub-pixel mode's models: 'full', 'corners' or 'edges'.
    constructor({
      fontSize = 24,
      buffer = 3,
      radius = 8,
      cutoff = 0.25,
      fontFamily = 'sans-serif',
      fontWeight = 'normal',
      fontStyle = 'normal',
      lang = null,
      canvas = null,
      fit = 'full',
    } = {}) {
      this.fit = oneOf('fit', fit, FITS);
      this.buffer = Math.round(buffer);
      this.radius = radius;
      this.cutoff = cutoff;
      this.lang = lang;
      // TinySDF's canvas side and largest glyph; the canvas here holds a whole cell, buffer and all.
      const size = (this.size = Math.ceil(fontSize) + this.buffer * 4);
      this.maxGlyphDim = size - this.buffer;
      const cell = this.maxGlyphDim + 2 * this.buffer;
      this.canvas = canvas || createCanvas(cell);
      if (this.canvas.width < cell) this.canvas.width = cell;
      if (this.canvas.height < cell) this.canvas.height = cell;
      // The glyphs measured (hinted) and drawn (unhinted) on contexts of their own: switching one
      // context's textRendering twice a glyph took 5 to 13 us a glyph in Chromium 156.
      this.ctx = this.canvas.getContext('2d', { willReadFrequently: true });
      this.measuring = createCanvas(1).getContext('2d');
      for (const ctx of [this.ctx, this.measuring]) {
        ctx.font = `${fontStyle} ${fontWeight} ${fontSize}px ${fontFamily}`;
        ctx.textBaseline = 'alphabetic';
        ctx.textAlign = 'left';
        ctx.fillStyle = 'black';
        if (lang) ctx.lang = lang;
      }
      this.measuring.textRendering = 'auto';
    }

    // The glyph's field and metrics, as TinySDF's draw gives them.
    draw(char) {
      // Measured as TinySDF measures, for its layout; drawn without hinting, whose snapping of
      // stems to the pixel grid (a quarter pixel and more at 24 px in Chromium) is not in the
      // font's outline and would be magnified with the field.
      const {
        width: glyphAdvance,
        actualBoundingBoxAscent,
        actualBoundingBoxDescent,
        actualBoundingBoxLeft,
        actualBoundingBoxRight,
      } = this.measuring.measureText(char);
      const glyphTop = Math.ceil(actualBoundingBoxAscent);
      const glyphLeft = Math.floor(-actualBoundingBoxLeft);
      const glyphWidth = Math.max(0, Math.min(this.maxGlyphDim, Math.ceil(actualBoundingBoxRight) - glyphLeft));
      const glyphHeight = Math.max(0, Math.min(this.maxGlyphDim, glyphTop + Math.ceil(actualBoundingBoxDescent)));
      const width = glyphWidth + 2 * this.buffer;
      const height = glyphHeight + 2 * this.buffer;
      const glyph = { data: new Uint8ClampedArray(width * height), width, height, glyphWidth, glyphHeight, glyphTop, glyphLeft,
        glyphAdvance };
      if (glyphWidth === 0 || glyphHeight === 0) return glyph;

      const { ctx, buffer } = this;
      ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
      ctx.textRendering = 'geometricPrecision';
      ctx.fillText(char, buffer - glyphLeft, buffer + glyphTop);
      const alpha = ctx.getImageData(0, 0, width, height).data;
      // Levels 255 × (1 − cutoff) − 255 d / radius, TinySDF's: the field's slope of 127.5 per
      // spread makes the spread radius / 2, the coefficient too at the drawn size.
      fieldInto(alpha, width, height,
        { coefficient: this.radius / 2, mode: 'subpixel', coverage: 'alpha', cutoff: this.cutoff, fit: this.fit }, glyph.data);
      return glyph;
    }
  };
}
