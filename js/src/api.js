// The package's exports over an instantiated module, the same for every entry point.

import { fieldMaker } from './field.js';
import { glyphClass } from './glyphs.js';

// distanceField, TinySDF and memoryBytes on `core`, whose library uses up to mostThreads threads;
// `after`, when given, runs after every field, made or refused.
export function bindCore(core, mostThreads, after = null) {
  const make = fieldMaker(core, mostThreads);
  const distanceField = after
    ? (pixels, width, height, options) => {
      try {
        return make(pixels, width, height, options);
      } finally {
        after();
      }
    }
    : make;
  return {
    distanceField,
    TinySDF: glyphClass(distanceField),
    // The bytes of the module's memory now: it grows for the largest field yet and stays so.
    memoryBytes: () => core.HEAPU8.length,
  };
}
