// distanceField over a loaded module: the options checked and given their defaults here, the
// field made by the library in the module's memory, every block freed before the call returns.

const MODES = ['exact', 'subpixel'];
const COVERAGES = ['luma', 'alpha'];
// The sub-pixel mode's models, by the number the module's call takes for each.
export const FITS = ['full', 'edges', 'corners'];
const KNOWN = new Set(['coefficient', 'destWidth', 'destHeight', 'mode', 'coverage', 'threshold', 'cutoff', 'padding',
  'depth', 'threads', 'fit']);

function fail(message) {
  throw new Error(`sdfgen: ${message}`);
}

function positiveInteger(name, value, most) {
  if (!Number.isInteger(value) || value < 1 || value > most) fail(`${name} must be a whole number from 1 to ${most}, not ${value}`);
  return value;
}

// The value where it is one of the words, else an Error naming them.
export function oneOf(name, value, words) {
  if (!words.includes(value)) fail(`${name} must be ${words.map((w) => `'${w}'`).join(' or ')}, not ${JSON.stringify(value)}`);
  return value;
}

// The request the options make for these pixels, every default filled in, or an Error saying
// which option is wrong and why.
export function readRequest(pixels, width, height, options, mostThreads) {
  if (!(pixels instanceof Uint8Array || pixels instanceof Uint8ClampedArray)) {
    throw new TypeError('sdfgen: pixels must be a Uint8Array or a Uint8ClampedArray');
  }
  positiveInteger('width', width, 0x7fffffff);
  positiveInteger('height', height, 0x7fffffff);
  if (options === null || typeof options !== 'object') fail('options must be an object with at least a coefficient');
  for (const key of Object.keys(options)) if (!KNOWN.has(key)) fail(`unknown option ${key}`);
  const area = width * height;
  const channels = pixels.length === area ? 1 : pixels.length === 4 * area ? 4 : 0;
  if (!channels) {
    fail(`${pixels.length} bytes for ${width} × ${height} pixels: grey takes ${area}, RGBA ${4 * area}`);
  }
  const { coefficient } = options;
  if (typeof coefficient !== 'number' || !(coefficient > 0) || !Number.isFinite(coefficient)) {
    fail(`coefficient must be a positive finite number, not ${coefficient}`);
  }
  const destWidth = options.destWidth === undefined ? width : options.destWidth;
  const destHeight = options.destHeight === undefined ? height : options.destHeight;
  if (Number.isInteger(destWidth) && Number.isInteger(destHeight) && (destWidth > width || destHeight > height)) {
    fail(`the field (${destWidth} × ${destHeight}) cannot be larger than the pixels (${width} × ${height})`);
  }
  positiveInteger('destWidth', destWidth, width);
  positiveInteger('destHeight', destHeight, height);
  const mode = oneOf('mode', options.mode === undefined ? 'exact' : options.mode, MODES);
  const coverage = oneOf('coverage', options.coverage === undefined ? (channels === 4 ? 'alpha' : 'luma') : options.coverage,
    COVERAGES);
  const threshold = options.threshold === undefined || options.threshold === null ? -1 : options.threshold;
  if (threshold !== -1) {
    if (!Number.isInteger(threshold) || threshold < 0 || threshold > 255) fail(`threshold must be a whole number from 0 to 255, not ${threshold}`);
    if (mode === 'subpixel') fail('threshold makes two colours of the exact mode; the sub-pixel mode reads the coverage as it is');
  }
  const fit = oneOf('fit', options.fit === undefined ? 'full' : options.fit, FITS);
  if (options.fit !== undefined && mode !== 'subpixel') {
    fail(`fit chooses the sub-pixel mode's models, and the exact mode has none: give fit '${fit}' with mode: 'subpixel'`);
  }
  const cutoff = options.cutoff === undefined ? 0.5 : options.cutoff;
  if (typeof cutoff !== 'number' || !(cutoff > 0 && cutoff < 1)) fail(`cutoff must be a number between 0 and 1 (both excluded), not ${cutoff}`);
  const depth = options.depth === undefined ? 8 : options.depth;
  if (depth !== 8 && depth !== 16) fail(`depth must be 8 or 16, not ${depth}`);
  const padding = options.padding === undefined ? 0 : options.padding;
  if (!Number.isInteger(padding) || padding < 0 || padding > 4096) fail(`padding must be a whole number from 0 to 4096, not ${padding}`);
  const threads = options.threads === undefined ? 0 : options.threads;
  if (!Number.isInteger(threads) || threads < 0) fail(`threads must be a whole number, 0 for all, not ${threads}`);
  return {
    channels, coefficient, destWidth, destHeight, subpixel: mode === 'subpixel', alpha: coverage === 'alpha', threshold,
    cutoff, padding, fit: FITS.indexOf(fit), sixteen: depth === 16, threads: mostThreads === 1 ? 1 : Math.min(threads, mostThreads),
  };
}

// Throws the Error of a status the library answered with, its reason as the library says it.
function refused(core, status) {
  const reason = core.UTF8ToString(core._sdfgen_package_status_text(status));
  const error = new Error(`sdfgen: the library refused the field: ${reason}`);
  error.reason = reason;
  throw error;
}

// The module's memory as bytes. A worker of the threaded module that grows the memory leaves the
// glue's views on this thread as they were until the glue next looks; a view is made anew then.
export function heapBytes(core) {
  const memory = core.wasmMemory;
  return memory && memory.buffer !== core.HEAPU8.buffer ? new Uint8Array(memory.buffer) : core.HEAPU8;
}

// fieldInto(pixels, width, height, options, into) on `core`, an instantiated module whose library
// runs on up to mostThreads threads: distanceField's work, the levels copied straight from the
// module's memory into `into` when it is given (an array of the field's length and element size,
// which is returned as the field's data), else into a new array.
export function fieldMaker(core, mostThreads) {
  return function fieldInto(pixels, width, height, options, into = null) {
    const r = readRequest(pixels, width, height, options, mostThreads);
    if (!core._sdfgen_package_finite_levels(width, height, r.coefficient, r.destWidth, r.destHeight)) {
      fail(`coefficient ${r.coefficient} is out of range for a ${width} × ${height} source and a ${r.destWidth} × ${r.destHeight} field: its levels are not finite`);
    }
    let source = 0;
    let out = 0;
    try {
      // The padded size, from the library; its 8 bytes then hold nothing else.
      source = core._malloc(Math.max(8, pixels.length));
      if (!source) fail('out of memory');
      const sized = core._sdfgen_package_field_size(width, height, r.destWidth, r.destHeight, r.padding, source);
      if (sized !== 0) refused(core, sized);
      const [fieldWidth, fieldHeight] = new Int32Array(heapBytes(core).buffer, source, 2);
      const outBytes = fieldWidth * fieldHeight * (r.sixteen ? 2 : 1);
      out = core._malloc(outBytes);
      if (!out) fail('out of memory');
      heapBytes(core).set(pixels, source);
      const status = core._sdfgen_package_field(source, width, height, r.channels, r.coefficient, r.destWidth,
        r.destHeight, r.subpixel ? 1 : 0, r.alpha ? 1 : 0, r.threshold, r.cutoff, r.padding, r.fit, r.sixteen ? 1 : 0,
        r.threads, out);
      if (status !== 0) refused(core, status);
      // The memory may have grown during the call: its view is read again after it.
      const data = into || (r.sixteen ? new Uint16Array(outBytes / 2) : new Uint8Array(outBytes));
      new Uint8Array(data.buffer, data.byteOffset, outBytes).set(heapBytes(core).subarray(out, out + outBytes));
      return { data, width: fieldWidth, height: fieldHeight };
    } finally {
      if (source) core._free(source);
      if (out) core._free(out);
    }
  };
}
