// Signed distance fields of grey or RGBA pixels, and a TinySDF-compatible glyph drawer.

/** How a field is made; every option but the coefficient has the native tool's default. */
export interface FieldOptions {
  /** Reach of the levels, in destination pixels along the source's longer side (the tool's COEFFICIENT). */
  coefficient: number;
  /** Field width, 1 up to the source width; default the source width. */
  destWidth?: number;
  /** Field height, 1 up to the source height; default the source height. */
  destHeight?: number;
  /** 'exact' (default): pixel-centre distances between colours; 'subpixel': distances to the outline the coverage draws. */
  mode?: 'exact' | 'subpixel';
  /** What the sub-pixel mode, or a threshold, reads: default 'alpha' for RGBA pixels, 'luma' for grey. */
  coverage?: 'alpha' | 'luma';
  /** Exact mode only: pixels whose coverage (luma or alpha) is at least this (0 to 255) are inside, the rest outside. */
  threshold?: number;
  /**
   * Sub-pixel mode only (an Error with the exact mode): the models fitted to the coverage. 'full' (default): edges,
   * stripes, wedges, arcs and corners, the closest outlines; 'edges': one straight edge a partly covered pixel, in
   * closed form, several times faster on small glyphs, worse at corners and tips; 'corners': those edges and the
   * corners where neighbours' edges meet, between the two in speed, nearly 'full' at corners.
   */
  fit?: 'full' | 'edges' | 'corners';
  /** The outline's level is 255 × (1 − cutoff); 0 < cutoff < 1, default 0.5. */
  cutoff?: number;
  /** Field pixels of outside added on every side (0 to 4096, default 0): the field is (destWidth + 2 padding) × (destHeight + 2 padding). */
  padding?: number;
  /** 8 (default): a Uint8Array of levels; 16: a Uint16Array. */
  depth?: 8 | 16;
  /** Threaded entry point only: up to this many threads, 0 (default) for all it started. */
  threads?: number;
}

/** A field: its padded width × height levels, rows top first. */
export interface Field<Data extends Uint8Array | Uint16Array = Uint8Array | Uint16Array> {
  data: Data;
  width: number;
  height: number;
}

/**
 * The distance field of width × height pixels, grey (one byte a pixel) or RGBA (four, as a canvas's
 * ImageData holds them), rows top first; the same bytes as the native tool on the same pixels
 * (grey as a 24-bit BMP, RGBA as a 32-bit one). Throws an Error saying why on bad input.
 */
export function distanceField(pixels: Uint8Array | Uint8ClampedArray, width: number, height: number,
  options: FieldOptions & { depth: 16 }): Field<Uint16Array>;
export function distanceField(pixels: Uint8Array | Uint8ClampedArray, width: number, height: number,
  options: FieldOptions): Field<Uint8Array>;

/** TinySDF's constructor options, and a canvas to draw on instead of a new OffscreenCanvas. */
export interface TinySDFOptions {
  fontSize?: number;
  buffer?: number;
  radius?: number;
  cutoff?: number;
  fontFamily?: string;
  fontWeight?: string;
  fontStyle?: string;
  lang?: string | null;
  canvas?: HTMLCanvasElement | OffscreenCanvas | null;
  /** The sub-pixel mode's models: 'full' (default), the closest outlines, or 'corners' or 'edges', faster. */
  fit?: 'full' | 'edges' | 'corners';
}

/** A glyph as TinySDF's draw returns it. */
export interface TinySDFGlyph {
  data: Uint8ClampedArray;
  width: number;
  height: number;
  glyphWidth: number;
  glyphHeight: number;
  glyphTop: number;
  glyphLeft: number;
  glyphAdvance: number;
}

/** Mapbox TinySDF's class, the distances measured by the sub-pixel mode. */
export class TinySDF {
  constructor(options?: TinySDFOptions);
  readonly buffer: number;
  readonly radius: number;
  readonly cutoff: number;
  readonly size: number;
  /** The sub-pixel mode's models the glyphs are measured with. */
  readonly fit: 'full' | 'edges' | 'corners';
  /** The field and layout of one glyph. */
  draw(char: string): TinySDFGlyph;
}

/** The bytes of the module's memory now: it grows for the largest field yet, and stays so. */
export function memoryBytes(): number;
