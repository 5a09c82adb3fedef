// The package's exports over an instantiated module, the same for every entry point.

import { fieldMaker } from './field.js';
import { glyphClass } from './glyphs.js';

// distanceField, TinySDF and memoryBytes on `core`, whose library uses up to mostThreads threads.
export function bindCore(core, mostThreads) {
  const distanceField = fieldMaker(core, mostThreads);
  return {
    distanceField,
    TinySDF: glyphClass(distanceField),
    // The bytes of the module's memory now: it grows for the largest field yet and stays so.
    memoryBytes: () => core.HEAPU8.length,
  };
}
