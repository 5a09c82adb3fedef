// The package's exports over an instantiated module, the same for every entry point.

import { fieldMaker, heapBytes } from './field.js';
import { glyphClass } from './glyphs.js';

// distanceField, TinySDF and memoryBytes on `core`, whose library uses up to mostThreads threads;
// `after`, when given, runs after every field, made or refused.
export function bindCore(core, mostThreads, after = null) {
  const make = fieldMaker(core, mostThreads);
  const fieldInto = after
    ? (pixels, width, height, options, into) => {
      try {
        return make(pixels, width, height, options, into);
      } finally {
        after();
      }
    }
    : make;
  return {
    distanceField: (pixels, width, height, options) => fieldInto(pixels, width, height, options),
    TinySDF: glyphClass(fieldInto),
    // The bytes of the module's memory now: it grows for the largest field yet and stays so.
    memoryBytes: () => heapBytes(core).length,
  };
}
