// What the package's tests and benchmark share: pictures made from integer formulas, BMP files of
// them for the native tool, and the tool's fields read back.

import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import pngjs from 'pngjs';

// A generator of 32-bit numbers (mulberry32), the same for a seed everywhere.
export function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The fraction of pixel (x, y) inside(px, py) at 4 × 4 points, in sixteenths.
function coverage16(inside, x, y) {
  let n = 0;
  for (let j = 0; j < 4; ++j) for (let i = 0; i < 4; ++i) if (inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4)) ++n;
  return n;
}

// Grey levels of a shape, anti-aliased at 4 × 4 points per pixel: 255 inside, 0 outside.
export function greyShape(w, h, inside) {
  const pixels = new Uint8Array(w * h);
  for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) pixels[y * w + x] = Math.round((coverage16(inside, x, y) * 255) / 16);
  return pixels;
}

// A black shape on transparency, as a canvas draws a glyph: its coverage in the alpha.
export function alphaShape(w, h, inside) {
  const grey = greyShape(w, h, inside);
  const pixels = new Uint8Array(4 * w * h);
  for (let i = 0; i < grey.length; ++i) pixels[4 * i + 3] = grey[i];
  return pixels;
}

// A disc with a square hole about the centre, of radius a third of the shorter side.
export function discWithHole(w, h) {
  const cx = w / 2 + 0.3, cy = h / 2 - 0.2, r = Math.min(w, h) / 3, s = r / 3;
  return (x, y) => (x - cx) ** 2 + (y - cy) ** 2 < r * r && !(Math.abs(x - cx) < s && Math.abs(y - cy) < s);
}

// Rings about the centre, one band in four black, crossed by a coloured block; RGBA, alpha in
// steps, so that colours, luma and alpha all differ.
export function colourRings(w, h) {
  const pixels = new Uint8Array(4 * w * h);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const dx = 2 * x - w, dy = 2 * y - h;
      let colour = Math.floor((dx * dx + dy * dy) / 397) % 4 === 0 ? 0 : 0xffffff;
      if (x >= w >> 2 && x < w >> 1 && y >= Math.floor(h / 3) && y < h >> 1) colour = 0x123456;
      const p = 4 * (y * w + x);
      pixels[p] = colour >> 16;
      pixels[p + 1] = (colour >> 8) & 0xff;
      pixels[p + 2] = colour & 0xff;
      pixels[p + 3] = (x * 7 + y * 3) & 0xff;
    }
  }
  return pixels;
}

// Random grey levels.
export function noise(w, h, seed) {
  const next = random(seed);
  return Uint8Array.from({ length: w * h }, () => Math.floor(next() * 256));
}

// A bottom-up BMP of grey pixels (24 bits, equal channels) or RGBA ones (32 bits, the alpha kept).
export function encodeBmp(pixels, w, h) {
  const channels = pixels.length / (w * h);
  const bytes = channels === 4 ? 4 : 3;
  const stride = (w * bytes + 3) & ~3;
  const file = Buffer.alloc(54 + stride * h);
  file.write('BM', 0, 'latin1');
  file.writeUInt32LE(file.length, 2);
  file.writeUInt32LE(54, 10);
  file.writeUInt32LE(40, 14);
  file.writeInt32LE(w, 18);
  file.writeInt32LE(h, 22);
  file.writeUInt16LE(1, 26);
  file.writeUInt16LE(bytes * 8, 28);
  file.writeUInt32LE(stride * h, 34);
  for (let y = 0; y < h; ++y) {
    const row = 54 + (h - 1 - y) * stride;
    for (let x = 0; x < w; ++x) {
      const p = (y * w + x) * channels, q = row + x * bytes;
      if (channels === 1) {
        file[q] = file[q + 1] = file[q + 2] = pixels[p];
      } else {
        file[q] = pixels[p + 2];
        file[q + 1] = pixels[p + 1];
        file[q + 2] = pixels[p];
        file[q + 3] = pixels[p + 3];
      }
    }
  }
  return file;
}

// The levels of the tool's grey 24-bit BMP, top row first.
function readGreyBmp(file) {
  const w = file.readInt32LE(18), h = file.readInt32LE(22), offset = file.readUInt32LE(10);
  const stride = (w * 3 + 3) & ~3;
  const levels = new Uint8Array(w * h);
  for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) levels[y * w + x] = file[offset + (h - 1 - y) * stride + 3 * x];
  return levels;
}

// The levels of the tool's 16-bit grey PNG, top row first.
function readGreyPng16(file) {
  const png = pngjs.PNG.sync.read(file, { skipRescale: true });
  const levels = new Uint16Array(png.width * png.height);
  for (let i = 0; i < levels.length; ++i) levels[i] = png.data[4 * i];
  return levels;
}

// The native tool: SDFGEN_TOOL, else the default build's.
export function toolPath() {
  return process.env.SDFGEN_TOOL ? resolve(process.env.SDFGEN_TOOL) : fileURLToPath(new URL('../../build/sdfgen', import.meta.url));
}

// The tool's field of the pixels with the package's options, run in a folder of its own.
export function toolField(pixels, w, h, options) {
  const folder = mkdtempSync(join(tmpdir(), 'sdfgen-js-'));
  try {
    const source = join(folder, 'source.bmp');
    writeFileSync(source, encodeBmp(pixels, w, h));
    const sixteen = options.depth === 16;
    const dest = join(folder, sixteen ? 'field.png' : 'field.bmp');
    const args = ['--no-pause'];
    if (options.threshold !== undefined) args.push(options.coverage === 'alpha' ? '--alpha' : '--threshold', String(options.threshold));
    if (options.mode === 'subpixel') args.push('--subpixel', options.coverage || (pixels.length === w * h ? 'luma' : 'alpha'));
    if (options.fit !== undefined) args.push('--fit', options.fit);
    if (sixteen) args.push('--depth', '16');
    if (options.cutoff !== undefined) args.push('--cutoff', String(options.cutoff));
    if (options.padding !== undefined) args.push('--padding', String(options.padding));
    args.push(source, String(options.coefficient), dest, String(options.destWidth || w), String(options.destHeight || h));
    execFileSync(toolPath(), args, { stdio: ['ignore', 'ignore', 'inherit'] });
    const file = readFileSync(dest);
    return sixteen ? readGreyPng16(file) : readGreyBmp(file);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// True when the native tool has been built.
export function haveTool() {
  return existsSync(toolPath());
}
