// A canvas for Node that draws a few glyphs of known outline: what measureText, fillText,
// clearRect and getImageData of a 2D context do, on shapes measured in ems from the origin on
// the baseline (y down), each pixel's alpha its area inside at 8 × 8 points.

// Signed distance in ems (positive inside) from (x, y) to the outline of each glyph, its ink's
// extent [left, top, right, bottom] and its advance.
export const GLYPHS = {
  o: {
    distance: (x, y) => {
      const r = Math.hypot(x - 0.31, y + 0.29);
      return Math.min(0.283 - r, r - 0.161);
    },
    box: [0.31 - 0.283, -0.29 - 0.283, 0.31 + 0.283, -0.29 + 0.283],
    advance: 0.62,
  },
  l: {
    distance: (x, y) => box(x, y, 0.087, -0.741, 0.213, 0.0),
    box: [0.087, -0.741, 0.213, 0.0],
    advance: 0.3,
  },
  '.': {
    distance: (x, y) => 0.071 - Math.hypot(x - 0.15, y + 0.071),
    box: [0.079, -0.142, 0.221, 0.0],
    advance: 0.3,
  },
  ' ': { distance: () => -1, box: [0, 0, 0, 0], advance: 0.28 },
};

// Mean and largest error in pixels of a glyph's levels, read back as distances, against the true
// outline of its shape above, at the pixels within `reach` pixels of it.
export function knownOutlineError(glyph, char, { fontSize = 24, buffer = 3, radius = 8, cutoff = 0.25 }, reach) {
  const distance = GLYPHS[char].distance;
  const ox = buffer - glyph.glyphLeft, oy = buffer + glyph.glyphTop;
  let sum = 0, count = 0, most = 0;
  for (let y = 0; y < glyph.height; ++y) {
    for (let x = 0; x < glyph.width; ++x) {
      const truth = distance((x + 0.5 - ox) / fontSize, (y + 0.5 - oy) / fontSize) * fontSize;
      if (Math.abs(truth) > reach) continue;
      const error = Math.abs(((glyph.data[y * glyph.width + x] - 255 * (1 - cutoff)) * radius) / 255 - truth);
      sum += error;
      most = Math.max(most, error);
      ++count;
    }
  }
  return { mean: sum / count, most, count };
}

// Signed distance to the box [x0, x1] × [y0, y1], positive inside.
function box(x, y, x0, y0, x1, y1) {
  const dx = Math.max(x0 - x, x - x1), dy = Math.max(y0 - y, y - y1);
  if (dx <= 0 && dy <= 0) return -Math.max(dx, dy);
  return -Math.hypot(Math.max(dx, 0), Math.max(dy, 0));
}

class StubContext {
  constructor(canvas) {
    this.canvas = canvas;
    this.size = 10;
    this.drawn = 0;
  }

  set font(text) {
    this.size = Number(/(\d+(\.\d+)?)px/.exec(text)[1]);
  }

  measureText(char) {
    const { box: [left, top, right, bottom], advance } = GLYPHS[char];
    const s = this.size;
    return { width: advance * s, actualBoundingBoxLeft: -left * s, actualBoundingBoxRight: right * s,
      actualBoundingBoxAscent: -top * s, actualBoundingBoxDescent: bottom * s };
  }

  clearRect(x, y, w, h) {
    const { alpha, width } = this.canvas;
    for (let j = Math.max(0, y); j < Math.min(this.canvas.height, y + h); ++j) alpha.fill(0, j * width + Math.max(0, x), j * width + Math.min(width, x + w));
  }

  fillText(char, ox, oy) {
    ++this.drawn;
    const { alpha, width, height } = this.canvas;
    const distance = GLYPHS[char].distance, s = this.size;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        // Far from the outline a pixel is wholly in or out: its centre says which.
        const centre = distance((x + 0.5 - ox) / s, (y + 0.5 - oy) / s) * s;
        let inside = centre > 0 ? 64 : 0;
        if (Math.abs(centre) < 0.75) {
          inside = 0;
          for (let j = 0; j < 8; ++j) for (let i = 0; i < 8; ++i) if (distance((x + (i + 0.5) / 8 - ox) / s, (y + (j + 0.5) / 8 - oy) / s) > 0) ++inside;
        }
        alpha[y * width + x] = Math.max(alpha[y * width + x], Math.round((inside * 255) / 64));
      }
    }
  }

  getImageData(x0, y0, w, h) {
    const data = new Uint8ClampedArray(4 * w * h);
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const cx = x0 + x, cy = y0 + y;
        if (cx >= 0 && cy >= 0 && cx < this.canvas.width && cy < this.canvas.height) data[4 * (y * w + x) + 3] = this.canvas.alpha[cy * this.canvas.width + cx];
      }
    }
    return { data, width: w, height: h };
  }
}

// An OffscreenCanvas of the shapes above.
export class StubCanvas {
  constructor(width, height) {
    this._width = width;
    this._height = height;
    this.alpha = new Uint8Array(width * height);
    this.context = new StubContext(this);
  }

  get width() { return this._width; }
  set width(w) { this._width = w; this.alpha = new Uint8Array(this._width * this._height); }
  get height() { return this._height; }
  set height(h) { this._height = h; this.alpha = new Uint8Array(this._width * this._height); }

  getContext() {
    return this.context;
  }
}
